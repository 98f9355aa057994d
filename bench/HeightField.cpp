/*
 * Builds one wavy grid mesh in memory and serialises it as STL, OBJ or GLB. The three writers
 * fetch the same cached mesh, assemble the complete file in a string and hand it to one helper
 * that saves it and returns the path. Binary values go out in the machine's own byte order, so the
 * little-endian STL and GLB formats rely on a little-endian host.
 */
#include "HeightField.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include <tovaro/base/Exceptions.h>

namespace tovaro::bench {

namespace {

constexpr int kSide = 708;  // vertices a side: 2 * 707 * 707 = 999,698 triangles

// The argument's type sets the number of bytes written, so callers cast sizes to the exact field
// width; an uncast size_t would usually add eight bytes instead of four.
template <class T>
void Put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

std::string Written(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    file.close();
    // Tested after close, so a failed open, write or final flush all end here.
    if (!file) throw Exception("Cannot write " + path);
    return path;
}

}  // namespace

const THeightField& MillionTriangleField() {
    static const THeightField field = [] {
        THeightField f;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                // Dividing by kSide - 1 puts the first and last vertices exactly on -1 and 1, the
                // bounds WriteFieldGlb states as constants.
                const float x = i / float(kSide - 1) * 2 - 1, y = j / float(kSide - 1) * 2 - 1;
                f.positions.insert(f.positions.end(), {x, y, 0.1f * std::sin(6 * x) * std::cos(5 * y)});
            }
        for (int j = 0; j + 1 < kSide; ++j)
            for (int i = 0; i + 1 < kSide; ++i) {
                // Corners run counter-clockwise from the lower left: the first cell has a=0, b=1,
                // c=709, d=708, giving triangles 0,1,709 and 0,709,708.
                const uint32_t a = j * kSide + i, b = a + 1, c = a + kSide + 1, d = a + kSide;
                f.indices.insert(f.indices.end(), {a, b, c, a, c, d});
            }
        return f;
    }();
    return field;
}

std::string WriteFieldStl(const std::string& path) {
    const THeightField& f = MillionTriangleField();
    std::string s(80, ' ');
    Put(s, static_cast<uint32_t>(f.indices.size() / 3));
    for (size_t t = 0; t < f.indices.size(); t += 3) {
        for (float n : {0.0f, 0.0f, 1.0f}) Put(s, n);
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) Put(s, f.positions[3 * f.indices[t + k] + c]);
        // Closes the 50-byte record: 12 for the normal, 36 for the corners, 2 for the attribute
        // count.
        Put(s, static_cast<uint16_t>(0));
    }
    return Written(path, s);
}

std::string WriteFieldObj(const std::string& path) {
    const THeightField& f = MillionTriangleField();
    std::string s;
    char line[96];
    for (size_t v = 0; v < f.positions.size(); v += 3) {
        // At most 32 characters here, so n stays below the buffer size and append reads only what
        // was written.
        const int n = std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", f.positions[v], f.positions[v + 1],
                                    f.positions[v + 2]);
        s.append(line, static_cast<size_t>(n));
    }
    for (size_t t = 0; t < f.indices.size(); t += 3) {
        // OBJ numbers vertices from 1.
        const int n = std::snprintf(line, sizeof line, "f %u %u %u\n", f.indices[t] + 1, f.indices[t + 1] + 1,
                                    f.indices[t + 2] + 1);
        s.append(line, static_cast<size_t>(n));
    }
    return Written(path, s);
}

std::string WriteFieldGlb(const std::string& path) {
    const THeightField& f = MillionTriangleField();
    std::string bin;
    bin.append(reinterpret_cast<const char*>(f.positions.data()), f.positions.size() * 4);
    bin.append(reinterpret_cast<const char*>(f.indices.data()), f.indices.size() * 4);
    const size_t pbytes = f.positions.size() * 4, ibytes = f.indices.size() * 4;
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
                       "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
                       "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}],"
                       "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(pbytes) +
                       "},{\"buffer\":0,\"byteOffset\":" + std::to_string(pbytes) + ",\"byteLength\":" +
                       std::to_string(ibytes) + "}],"
                       "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" +
                       std::to_string(f.positions.size() / 3) +
                       ",\"type\":\"VEC3\",\"min\":[-1,-1,-0.1],\"max\":[1,1,0.1]},"
                       "{\"bufferView\":1,\"componentType\":5125,\"count\":" + std::to_string(f.indices.size()) +
                       ",\"type\":\"SCALAR\"}]}";
    while (json.size() % 4) json += ' ';
    std::string s = "glTF";
    Put(s, static_cast<uint32_t>(2));
    // 12 bytes of file header, plus 8 before each chunk. The space padding above keeps the JSON
    // chunk a multiple of four; the binary one already is.
    Put(s, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    Put(s, static_cast<uint32_t>(json.size()));
    s += "JSON" + json;
    Put(s, static_cast<uint32_t>(bin.size()));
    // The explicit length keeps the zero byte that completes the four-byte chunk type.
    s += std::string("BIN\0", 4) + bin;
    return Written(path, s);
}

}  // namespace tovaro::bench

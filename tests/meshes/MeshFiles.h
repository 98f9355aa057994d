// Small mesh files written by the tests themselves, in every format the importer reads, all of
// the same square: corners (-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0), wound counter-clockwise
// seen from +z, split into two triangles. Each writer gives its colour where the format can carry
// one, so a test knows what must come out.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tovaro::testing {

// A folder of its own, removed with its content.
class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovaro-mesh-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        mPath = ::mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
    }
    ~TTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }

private:
    std::string mPath;
};

inline const float kSquare[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
inline const uint16_t kSquareIndices[6] = {0, 1, 2, 0, 2, 3};

template <class T>
void Append(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// OBJ naming a red material in its .mtl (one quad, triangulated on import), no normals.
inline std::string ObjText(const std::string& mtlName = "square.mtl") {
    return "mtllib " + mtlName +
           "\no square\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "usemtl red\nf 1/1 2/2 3/3 4/4\n";
}
inline std::string MtlText(const std::string& texture = {}) {
    std::string s = "newmtl red\nKa 0 0 0\nKd 1 0 0\nKs 0 0 0\nd 1\n";
    if (!texture.empty()) s += "map_Kd " + texture + "\n";
    return s;
}

inline const float kOutward[3] = {0, 0, 1};

// normal is every facet's stored normal.
inline std::string StlText(const float normal[3] = kOutward) {
    std::string s = "solid square\n";
    for (int t = 0; t < 2; ++t) {
        s += "facet normal " + std::to_string(normal[0]) + " " + std::to_string(normal[1]) + " " +
             std::to_string(normal[2]) + "\nouter loop\n";
        for (int k = 0; k < 3; ++k) {
            const float* v = kSquare[kSquareIndices[3 * t + k]];
            s += "vertex " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
        }
        s += "endloop\nendfacet\n";
    }
    return s + "endsolid square\n";
}

// count overrides the stored triangle count (hostile files); normal is every facet's stored
// normal; header starts the 80-byte header.
inline std::string StlBinary(int64_t count = -1, const float normal[3] = kOutward,
                             const std::string& header = "binary square") {
    std::string s(80, ' ');
    std::memcpy(s.data(), header.data(), std::min<size_t>(header.size(), 80));
    Append(s, static_cast<uint32_t>(count < 0 ? 2 : count));
    for (int t = 0; t < 2; ++t) {
        for (int c = 0; c < 3; ++c) Append(s, normal[c]);
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) Append(s, kSquare[kSquareIndices[3 * t + k]][c]);
        Append(s, static_cast<uint16_t>(0));
    }
    return s;
}

// A box from low to high as OBJ: eight corners shared by six quads wound outwards, no normals.
struct TCorner {
    float x, y, z;
};
inline std::string BoxObj(TCorner low, TCorner high) {
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += "v " + std::to_string(i & 1 ? high.x : low.x) + " " + std::to_string(i & 2 ? high.y : low.y) + " " +
             std::to_string(i & 4 ? high.z : low.z) + "\n";
    // Corner i has x from bit 0, y from bit 1, z from bit 2; OBJ counts from 1.
    return s + "f 1 5 7 3\nf 2 4 8 6\nf 1 2 6 5\nf 3 7 8 4\nf 1 3 4 2\nf 5 6 8 7\n";
}

// Vertex colours: corners red, green, blue, white; no normals.
inline const uint8_t kPlyColors[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

inline std::string PlyHeader(const char* format, const std::string& vertexCount = "4",
                             const std::string& faceCount = "2") {
    return std::string("ply\nformat ") + format + " 1.0\nelement vertex " + vertexCount +
           "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
           "property uchar blue\nelement face " + faceCount + "\nproperty list uchar int vertex_indices\nend_header\n";
}

inline std::string PlyText() {
    std::string s = PlyHeader("ascii");
    for (int v = 0; v < 4; ++v)
        s += std::to_string(kSquare[v][0]) + " " + std::to_string(kSquare[v][1]) + " " + std::to_string(kSquare[v][2]) +
             " " + std::to_string(kPlyColors[v][0]) + " " + std::to_string(kPlyColors[v][1]) + " " +
             std::to_string(kPlyColors[v][2]) + "\n";
    return s + "3 0 1 2\n3 0 2 3\n";
}

inline std::string PlyBinary() {
    std::string s = PlyHeader("binary_little_endian");
    for (int v = 0; v < 4; ++v) {
        for (float f : kSquare[v]) Append(s, f);
        for (uint8_t c : kPlyColors[v]) Append(s, c);
    }
    for (int t = 0; t < 2; ++t) {
        Append(s, static_cast<uint8_t>(3));
        for (int k = 0; k < 3; ++k) Append(s, static_cast<int32_t>(kSquareIndices[3 * t + k]));
    }
    return s;
}

// The binary buffer of the glTF square: positions, then two texture-coordinate sets, then the
// indices.
inline std::string GltfBuffer() {
    std::string b;
    for (const auto& v : kSquare)
        for (float f : v) Append(b, f);
    const float uv0[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float uv1[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
    for (const auto& t : uv0)
        for (float f : t) Append(b, f);
    for (const auto& t : uv1)
        for (float f : t) Append(b, f);
    for (uint16_t i : kSquareIndices) Append(b, i);
    return b;
}

inline std::string Base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += {t[n >> 18], t[(n >> 12) & 63], t[(n >> 6) & 63], t[n & 63]};
    }
    if (i + 1 == in.size()) {
        const uint32_t n = uint8_t(in[i]) << 16;
        out += {t[n >> 18], t[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += {t[n >> 18], t[(n >> 12) & 63], t[(n >> 6) & 63], '='};
    }
    return out;
}

// The glTF description of the square: a blue material, the mesh under a child node moved by
// childTranslation below a root node scaled by rootScale, so the flattened positions are
// (corner + childTranslation) * rootScale.
inline std::string GltfJson(const std::string& bufferUri, const float childTranslation[3], float rootScale) {
    const size_t length = GltfBuffer().size();
    auto num = [](float f) { return std::to_string(f); };
    std::string uriPart = bufferUri.empty() ? std::string() : ",\"uri\":\"" + bufferUri + "\"";
    return std::string("{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],") +
           "\"nodes\":[{\"children\":[1],\"scale\":[" + num(rootScale) + "," + num(rootScale) + "," + num(rootScale) +
           "]},{\"mesh\":0,\"translation\":[" + num(childTranslation[0]) + "," + num(childTranslation[1]) + "," +
           num(childTranslation[2]) + "]}]," +
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1,\"TEXCOORD_1\":2},"
           "\"indices\":3,\"material\":0}]}]," +
           "\"materials\":[{\"name\":\"blue\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[0,0,1,1],"
           "\"metallicFactor\":0}}]," +
           "\"buffers\":[{\"byteLength\":" + std::to_string(length) + uriPart + "}]," +
           "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":48},"
           "{\"buffer\":0,\"byteOffset\":48,\"byteLength\":32},{\"buffer\":0,\"byteOffset\":80,\"byteLength\":32},"
           "{\"buffer\":0,\"byteOffset\":112,\"byteLength\":12}]," +
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\","
           "\"min\":[-1,-1,0],\"max\":[1,1,0]},"
           "{\"bufferView\":1,\"componentType\":5126,\"count\":4,\"type\":\"VEC2\"},"
           "{\"bufferView\":2,\"componentType\":5126,\"count\":4,\"type\":\"VEC2\"},"
           "{\"bufferView\":3,\"componentType\":5123,\"count\":6,\"type\":\"SCALAR\"}]}";
}

inline const float kNoMove[3] = {0, 0, 0};

inline std::string GltfText(const float childTranslation[3] = kNoMove, float rootScale = 1) {
    return GltfJson("data:application/octet-stream;base64," + Base64(GltfBuffer()), childTranslation, rootScale);
}

inline std::string Glb(const float childTranslation[3] = kNoMove, float rootScale = 1) {
    std::string json = GltfJson({}, childTranslation, rootScale);
    while (json.size() % 4) json += ' ';
    std::string bin = GltfBuffer();
    while (bin.size() % 4) bin += '\0';
    std::string s = "glTF";
    Append(s, static_cast<uint32_t>(2));
    Append(s, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    Append(s, static_cast<uint32_t>(json.size()));
    s += "JSON";
    s += json;
    Append(s, static_cast<uint32_t>(bin.size()));
    s += std::string("BIN\0", 4);
    s += bin;
    return s;
}

// text with its one occurrence of from replaced by to (empty when from is not there, so that a
// changed helper shows in the test rather than passing quietly).
inline std::string ReplaceOnce(const std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) return {};
    return text.substr(0, at) + to + text.substr(at + from.size());
}

// A binary glTF holding json and the square's buffer.
inline std::string GlbOf(std::string json) {
    while (json.size() % 4) json += ' ';
    std::string bin = GltfBuffer();
    while (bin.size() % 4) bin += '\0';
    std::string s = "glTF";
    Append(s, static_cast<uint32_t>(2));
    Append(s, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    Append(s, static_cast<uint32_t>(json.size()));
    s += "JSON";
    s += json;
    Append(s, static_cast<uint32_t>(bin.size()));
    s += std::string("BIN\0", 4);
    s += bin;
    return s;
}

// The glTF square (unmoved) with its own primitive members in place of the indices and the blue
// material ("\"indices\":3,\"material\":0" as given), and materials as the whole top-level
// member ("\"materials\":[...]", or empty for a file without materials). Text when binary is
// false, else a .glb.
inline std::string GltfSquare(const std::string& primitive, const std::string& materials, bool binary = false) {
    const std::string uri = binary ? std::string() : "data:application/octet-stream;base64," + Base64(GltfBuffer());
    std::string json = GltfJson(uri, kNoMove, 1);
    json = ReplaceOnce(json, "\"indices\":3,\"material\":0", primitive);
    const size_t from = json.find(",\"materials\":");
    const size_t to = json.find(",\"buffers\":");
    if (from == std::string::npos || to == std::string::npos) return {};
    json = json.substr(0, from) + (materials.empty() ? "" : "," + materials) + json.substr(to);
    return binary ? GlbOf(json) : json;
}

// The glTF square with its node list replaced (nodes is the array's content; node 0 is the
// scene's root, and some node must name "mesh":0).
inline std::string GltfSquareWithNodes(const std::string& nodes, bool binary = false) {
    const std::string json = binary ? GltfJson({}, kNoMove, 1) : GltfText();
    const size_t from = json.find("\"nodes\":[{\"children\"");
    const size_t to = json.find(",\"meshes\":");
    if (from == std::string::npos || to == std::string::npos) return {};
    const std::string changed = json.substr(0, from) + "\"nodes\":[" + nodes + "]" + json.substr(to);
    return binary ? GlbOf(changed) : changed;
}

// A chain of depth nodes, each the only child of the one before, the last holding the mesh.
inline std::string GltfChain(size_t depth, bool binary = false) {
    std::string nodes;
    for (size_t i = 0; i + 1 < depth; ++i) nodes += "{\"children\":[" + std::to_string(i + 1) + "]},";
    return GltfSquareWithNodes(nodes + "{\"mesh\":0}", binary);
}

}  // namespace tovaro::testing

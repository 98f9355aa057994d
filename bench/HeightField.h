// The generated mesh of the mesh benchmarks: a 708 x 708 height field of 999,698 triangles over
// [-1, 1] x [-1, 1], z a gentle wave, written to binary glTF, binary STL or OBJ files of our own
// making. Built once per process on first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovaro::bench {

struct THeightField {
    std::vector<float> positions;  // x, y, z
    std::vector<uint32_t> indices;  // three per triangle, counter-clockwise seen from +z
};

const THeightField& MillionTriangleField();

// Write the field to path (positions and indices only: the importer makes the normals) and
// answer path. Raises Exception when the file cannot be written.
std::string WriteFieldGlb(const std::string& path);
std::string WriteFieldStl(const std::string& path);
std::string WriteFieldObj(const std::string& path);

}  // namespace tovaro::bench

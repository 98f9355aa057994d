// Small helpers and enumerations shared by the scene graph and the texture code: power-of-two
// rounding for texture sizes, the square-root byte table behind luminance-to-alpha conversion,
// whole-file string input and output, and the sorting, culling and filter enumerations.
//
// Everything here is a free function or a plain value; the square-root table is process-wide and
// lives until the process ends.
#pragma once

#include <cstdint>
#include <string>

namespace tovaro {

// The value names and their order are the stored form of enumerated properties.
enum TGLObjectsSorting : uint8_t {
    osInherited,
    osNone,
    osRenderFarthestFirst,
    osRenderBlendedLast,
};

enum TGLVisibilityCulling : uint8_t {
    vcInherited,
    vcNone,
    vcObjectBased,
    vcHierarchical,
};

enum TGLMinFilter : uint8_t {
    miNearest,
    miLinear,
    miNearestMipmapNearest,
    miLinearMipmapNearest,
    miNearestMipmapLinear,
    miLinearMipmapLinear,
};

enum TGLMagFilter : uint8_t {
    maNearest,
    maLinear,
};

// Smallest power of two that is at least n; 1 for n <= 1. Values above 2^30 have no int32 answer
// and raise EAssertionFailed instead of wrapping to a negative size.
int32_t NextPowerOfTwo(int32_t n);

// t[i] = trunc(sqrt(i / 255) * 255), built on first use.
const uint8_t* SqrtByteTable();

// Creates or truncates the file and writes the bytes of data. EFOpenError when the file cannot be
// created, EStreamError when the write fails.
void WriteStringToFile(const std::string& fileName, const std::string& data);
// The whole file as a byte string; empty when the file does not exist. Other failures (a
// directory, no permission) raise EFOpenError or EStreamError.
std::string ReadStringFromFile(const std::string& fileName);
// Size in bytes; 0 when the file does not exist.
int64_t FileSizeOf(const std::string& fileName);

}  // namespace tovaro

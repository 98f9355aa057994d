// The stored form the solids use for sizes they keep together ("CubeSize", "FrustrumSize"): a
// block of little-endian IEEE singles, whatever the byte order of the machine.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include <tovaro/base/Exceptions.h>

namespace tovaro {

// Decodes exactly count singles from the block; any other size is outside input that does not
// fit, and raises EReadError naming the property, with out left untouched.
inline void ReadPackedSingles(const char* property, const std::uint8_t* data, std::size_t size,
                              float* out, std::size_t count) {
    if (size != 4 * count)
        throw EReadError(std::string(property) + ": " + std::to_string(4 * count) + " bytes expected, " +
                         std::to_string(size) + " found");
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* b = data + 4 * i;
        out[i] = std::bit_cast<float>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                      std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    }
}

inline void WritePackedSingles(const float* values, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
        for (int k = 0; k < 4; ++k) out[4 * i + std::size_t(k)] = static_cast<std::uint8_t>(bits >> (8 * k));
    }
}

}  // namespace tovaro

// Conversions between the engine's UTF-8 strings and the text encodings found in stored data:
// Windows-1252 (text written under a Western code page) and UTF-16LE (wide strings).
//
// Plain functions over values; nothing here holds state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovaro {

bool IsAscii(std::string_view text);
// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);
// Every byte is a character; the five bytes Windows-1252 leaves undefined map to the C1 controls
// of the same value, as the system's own conversion does.
std::string Windows1252ToUtf8(std::string_view text);
// Converts unitCount UTF-16 code units stored little-endian at bytes. Raises EConvertError for a
// surrogate that is not part of a pair.
std::string Utf16LeToUtf8(const uint8_t* bytes, size_t unitCount);
// Appends the UTF-8 form of a code point (at most U+10FFFF, not a surrogate).
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace tovaro

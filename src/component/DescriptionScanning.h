// The description lexer's scanners for the runs most of a description is made of: indentation,
// names and the digits of binary data. Each has a form that looks at sixteen bytes at a time
// where the processor offers it and a plain form that looks at one byte at a time; the two answer
// alike for every text and position, which their tests check. The lexer uses the first.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovaro::description {

// Where the run of spaces starting at pos ends.
std::size_t SpaceRun(std::string_view text, std::size_t pos);
std::size_t PlainSpaceRun(std::string_view text, std::size_t pos);

// Where the run of name characters (ASCII letters, digits and '_') starting at pos ends.
std::size_t IdentRun(std::string_view text, std::size_t pos);
std::size_t PlainIdentRun(std::string_view text, std::size_t pos);

// Decodes pairs of hex digits from pos on into out + count for as long as both digits of a pair
// are hex digits; returns the position of the first pair not decoded and adds the bytes written
// to count. out must have room for (text.size() - pos) / 2 more bytes.
std::size_t HexPairRun(std::string_view text, std::size_t pos, char* out, std::size_t& count);
std::size_t PlainHexPairRun(std::string_view text, std::size_t pos, char* out, std::size_t& count);

}  // namespace tovaro::description

// The syntax of the text description format, shared by TDescriptionReader and
// TDescriptionWriter: parsing a whole description into a tree of nodes (no component is touched
// while parsing, so a syntax error costs nothing to undo), and the text forms of single values.
//
// The nodes belong to the TObjectNode returned by ParseDescription; the reader walks them once and
// drops them. Everything here raises EReadError with "line L, column C" on malformed input.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Exceptions.h"
#include "component/Filer.h"

namespace tovaro::description {

struct TPosition {
    int line = 1;
    int column = 1;
};

struct TItemNode;

struct TValueNode {
    TValueKind kind = vkNull;
    TPosition position;
    std::string text;                // integers and floats as written, strings decoded, idents
    std::vector<std::string> names;  // set members
    std::vector<std::uint8_t> bytes; // binary data
    std::vector<TValueNode> list;    // ( ... )
    std::vector<TItemNode> items;    // < item ... end >
};

struct TPropertyNode {
    std::string path;  // dotted
    TPosition position;
    TValueNode value;
};

struct TItemNode {
    TPosition position;
    std::vector<TPropertyNode> properties;
};

struct TObjectNode {
    std::string name;  // may be empty
    std::string className;
    TPosition position;
    std::vector<TPropertyNode> properties;
    std::vector<TObjectNode> children;
};

// The read errors raised while reading a description already carry their position; guards that
// add the position to other errors pass these on unchanged.
class EPositionedReadError : public EReadError {
public:
    using EReadError::EReadError;
};

// "line 3, column 7" (with "<source>, " in front when a source name is given).
std::string FormatPosition(const std::string& sourceName, TPosition position);
[[noreturn]] void RaiseReadError(const std::string& sourceName, TPosition position,
                                 const std::string& message);

// Parses one `object ... end` block and checks that nothing but white space follows it.
// Nesting of objects, collections and lists beyond maxNesting is refused.
TObjectNode ParseDescription(std::string_view text, const std::string& sourceName, int maxNesting);

// Conversions of parsed number texts; false when the text is not a number of that kind or does
// not fit (overflow, or a float that underflows to zero or a subnormal out of range).
bool ParseInteger(const std::string& text, std::int64_t& value);
bool ParseSingle(const std::string& text, float& value);
bool ParseDouble(const std::string& text, double& value);

// The text forms the writer uses; each reads back to exactly the same value.
std::string FormatSingle(float value);
std::string FormatDouble(double value);
std::string FormatString(std::string_view value);
// Hex digits, on one line up to 32 bytes, else on lines of 64 digits indented by indent.
std::string FormatBinary(std::span<const std::uint8_t> bytes, const std::string& indent);

}  // namespace tovaro::description

// The syntax of the text description format, shared by TDescriptionReader and
// TDescriptionWriter: parsing a whole description into a tree of nodes (no component is touched
// while parsing, so a syntax error costs nothing to undo), and the text forms of single values.
//
// The nodes belong to the TObjectNode returned by ParseDescription; the reader walks them once and
// drops them, a tool may keep copies. Everything here raises EReadError with "line L, column C"
// on malformed input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/component/Filer.h>

namespace tovaro::description {

// Where a node starts in the text, both counted from 1.
struct TPosition {
    int line = 1;
    int column = 1;
};

// The texts, bytes and node arrays of one parsed description: a copy of the text the names and
// numbers point into, the decoded strings and binary data, and the arrays of sets, lists and
// collection items. Parsing a description costs a few blocks here instead of an allocation per
// token; the object nodes share it, so that a node copied out of the tree stays valid after the
// text and the rest of the tree are gone.
class TNodeStorage {
public:
    explicit TNodeStorage(std::size_t expectedBytes) : mNextBlockSize(expectedBytes < 256 ? 256 : expectedBytes) {}
    ~TNodeStorage();
    TNodeStorage(const TNodeStorage&) = delete;
    TNodeStorage& operator=(const TNodeStorage&) = delete;

    // Room for count Ts, aligned for T; only for types that need no destructor.
    template <class T>
    T* Allocate(std::size_t count) {
        static_assert(std::is_trivially_destructible_v<T>);
        return static_cast<T*>(AllocateBytes(count * sizeof(T), alignof(T)));
    }
    std::string_view Keep(std::string_view text);

private:
    void* AllocateBytes(std::size_t size, std::size_t alignment);

    struct TBlock {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size;
    };
    std::vector<TBlock> mBlocks;
    std::byte* mFree = nullptr;
    std::size_t mLeft = 0;
    std::size_t mNextBlockSize;
};

struct TItemNode;
struct TPropertyNode;

// Every text, byte and array of a value lies in the TNodeStorage of the description it was
// parsed from, which the object nodes hold.
struct TValueNode {
    TValueKind kind = vkNull;
    std::uint32_t count = 0;  // set members, list values or collection items
    TPosition position;
    // Integers and floats as written, strings decoded, identifiers; binary data's bytes.
    std::string_view text;
    const void* elements = nullptr;  // of Names(), List() or Items(), by kind

    std::span<const std::uint8_t> Bytes() const {
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }
    std::span<const std::string_view> Names() const { return Elements<std::string_view>(vkSet); }
    std::span<const TValueNode> List() const { return Elements<TValueNode>(vkList); }
    std::span<const TItemNode> Items() const { return Elements<TItemNode>(vkCollection); }

private:
    template <class T>
    std::span<const T> Elements(TValueKind of) const {
        if (kind != of || count == 0) return {};
        return {static_cast<const T*>(elements), count};
    }
};

// One `Path = value` line of an object or collection item.
struct TPropertyNode {
    std::string_view path;  // dotted
    TPosition position;
    TValueNode value;
};

// One `item ... end` block of a collection value.
struct TItemNode {
    TPosition position;
    std::span<const TPropertyNode> properties;
};

struct TObjectNode {
    std::string name;  // may be empty
    std::string className;
    TPosition position;
    std::vector<TPropertyNode> properties;
    std::vector<TObjectNode> children;
    // What the property nodes point into. A property node moved to another object node must
    // bring its storage along (the object nodes of one description share one).
    std::shared_ptr<const TNodeStorage> storage;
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
bool ParseInteger(std::string_view text, std::int64_t& value);
bool ParseSingle(std::string_view text, float& value);
bool ParseDouble(std::string_view text, double& value);

// The text forms the writer uses; each reads back to exactly the same value.
std::string FormatSingle(float value);
std::string FormatDouble(double value);
std::string FormatString(std::string_view value);
// Hex digits, on one line up to 32 bytes, else on lines of 64 digits indented by indent.
std::string FormatBinary(std::span<const std::uint8_t> bytes, const std::string& indent);

}  // namespace tovaro::description

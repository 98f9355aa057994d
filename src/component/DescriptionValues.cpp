/*
 * Turns parsed value nodes into typed values, either in one step for a plain property or as a
 * sequence of reads over nested lists. ConvertValue picks the conversion by the property's kind;
 * TNodeValueReader keeps a stack of open lists and hands out nodes in order. Both use the same
 * integer, float and boolean helpers, so kind and range checks agree. A mismatch raises a read
 * error at the offending node's position, or at the start of the value when there is no node left.
 */
#include <tovaro/component/DescriptionValues.h>

#include <limits>
#include <type_traits>

#include <tovaro/component/Component.h>

namespace tovaro::description {

namespace {

const char* KindText(TValueKind kind) {
    switch (kind) {
        case vkNull: return "nil";
        case vkInteger: return "an integer";
        case vkFloat: return "a number";
        case vkString: return "a string";
        case vkIdent: return "an identifier";
        case vkSet: return "a set";
        case vkBinary: return "binary data";
        case vkList: return "a list";
        case vkCollection: return "a collection";
    }
    return "a value";
}

bool IsNumber(const TValueNode& v) {
    if (v.kind == vkInteger || v.kind == vkFloat) return true;
    // INF and NAN arrive as identifiers.
    double ignored;
    return v.kind == vkIdent && ParseDouble(v.text, ignored);
}

std::int64_t IntegerOf(const TValueNode& v, std::int64_t min, std::int64_t max, const std::string& source,
                       const TWhere& where) {
    if (v.kind != vkInteger)
        RaiseReadError(source, v.position, where + ": integer expected, found " + KindText(v.kind));
    std::int64_t n;
    // n is unset until the parse succeeds, so the parse must stay first in this condition. With
    // limits 0 to 255, 300 parses but is refused by the comparison.
    if (!ParseInteger(v.text, n) || n < min || n > max)
        RaiseReadError(source, v.position, where + ": integer " + std::string(v.text) + " out of range (" +
                                               std::to_string(min) + " to " + std::to_string(max) + ")");
    return n;
}

template <class F>
F FloatOf(const TValueNode& v, const std::string& source, const TWhere& where) {
    // Integers are accepted as floats too. Checking the kind first lets a later parse failure be
    // reported as a range error: 1e300 fits a double but is refused for a single.
    if (!IsNumber(v)) RaiseReadError(source, v.position, where + ": number expected, found " + KindText(v.kind));
    constexpr bool single = std::is_same_v<F, float>;
    F f;
    bool ok;
    if constexpr (single) ok = ParseSingle(v.text, f);
    else ok = ParseDouble(v.text, f);
    if (!ok)
        RaiseReadError(source, v.position,
                       where + ": number " + std::string(v.text) + " out of range for a " + (single ? "single" : "double"));
    return f;
}

bool BooleanOf(const TValueNode& v, const std::string& source, const TWhere& where) {
    if (v.kind == vkIdent && SameText(v.text, "True")) return true;
    if (v.kind == vkIdent && SameText(v.text, "False")) return false;
    RaiseReadError(source, v.position, where + ": True or False expected");
}

}  // namespace

// Integers, booleans, enumerations and sets all come back as std::int64_t, so the property's kind
// is needed to interpret the result.
TPropertyValue ConvertValue(const TPropertyInfo& p, const TValueNode& v, const std::string& source,
                            const TWhere& where) {
    switch (p.Kind()) {
        case pkInteger: {
            std::int64_t named;
            // A property with named integers takes a name or a number; the minimum and maximum are
            // applied only to a written number. Without names, an identifier falls through to
            // IntegerOf and is refused there.
            if (v.kind == vkIdent && !p.IntegerIdents().empty()) {
                if (!p.IdentToInteger(v.text, named))
                    RaiseReadError(source, v.position, where + ": invalid value " + std::string(v.text));
                return named;
            }
            return IntegerOf(v, p.MinValue(), p.MaxValue(), source, where);
        }
        case pkSingle: return FloatOf<float>(v, source, where);
        case pkDouble: return FloatOf<double>(v, source, where);
        case pkString:
            if (v.kind != vkString)
                RaiseReadError(source, v.position, where + ": string expected, found " + KindText(v.kind));
            return std::string(v.text);
        case pkBoolean: return std::int64_t{BooleanOf(v, source, where) ? 1 : 0};
        case pkEnumeration: {
            if (v.kind != vkIdent)
                RaiseReadError(source, v.position, where + ": enumeration value expected, found " + KindText(v.kind));
            int index = p.ValueIndex(v.text);
            if (index < 0) RaiseReadError(source, v.position, where + ": invalid value " + std::string(v.text));
            return std::int64_t{index};
        }
        case pkSet: {
            if (v.kind != vkSet)
                RaiseReadError(source, v.position, where + ": set [...] expected, found " + KindText(v.kind));
            std::uint64_t bits = 0;
            for (const std::string_view name : v.Names()) {
                int index = p.ValueIndex(name);
                // Each member sets the bit of its index, so indexes 0 and 3 give 1 | 8 = 9, a
                // repeated name changes nothing and an empty set gives 0. Shifting by 64 or more
                // would be undefined, hence the upper limit.
                if (index < 0 || index >= 64)
                    RaiseReadError(source, v.position, where + ": invalid set element " + std::string(name));
                bits |= std::uint64_t{1} << index;
            }
            return static_cast<std::int64_t>(bits);
        }
        default: break;
    }
    RaiseReadError(source, v.position, where + ": this property takes no plain value");
}

// ---- TNodeValueReader ----

TNodeValueReader::TNodeValueReader(const TValueNode& value, const std::string& sourceName, const TWhere& where)
    : mSource(sourceName), mWhere(where), mStart(value.position) {
    // The value is treated as a list of one element, so reads at the top level and inside lists
    // work alike. Only a pointer is kept: the node must outlive the reader.
    mLists.push_back({&value, 1, 0});
}

// Null means the innermost open list is used up, even if an outer one has more.
const TValueNode* TNodeValueReader::Peek() const {
    const TOpenList& open = mLists.back();
    return open.next < open.count ? &open.values[open.next] : nullptr;
}

void TNodeValueReader::Fail(const TValueNode* at, const std::string& message) const {
    RaiseReadError(mSource, at ? at->position : mStart, mWhere + ": " + message);
}

// The position advances only once the kind fits. The returned reference is to the node itself, not
// to the stack, so it stays valid when ReadListBegin pushes another entry.
const TValueNode& TNodeValueReader::Take(TValueKind expected, const char* what) {
    const TValueNode* v = Peek();
    if (!v) Fail(nullptr, std::string(what) + " expected, found the end of the value");
    bool fits = v->kind == expected || (expected == vkFloat && IsNumber(*v)) ||
                (expected == vkIdent && v->kind == vkNull);
    if (!fits) Fail(v, std::string(what) + " expected, found " + KindText(v->kind));
    ++mLists.back().next;
    return *v;
}

// vkNull stands for both a nil value and the end; inside a list, EndOfList tells them apart.
TValueKind TNodeValueReader::NextValue() const {
    const TValueNode* v = Peek();
    return v ? v->kind : vkNull;
}

std::int64_t TNodeValueReader::ReadInteger() {
    const TValueNode& v = Take(vkInteger, "integer");
    return IntegerOf(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                     mSource, mWhere);
}

float TNodeValueReader::ReadSingle() { return FloatOf<float>(Take(vkFloat, "number"), mSource, mWhere); }

double TNodeValueReader::ReadDouble() { return FloatOf<double>(Take(vkFloat, "number"), mSource, mWhere); }

std::string TNodeValueReader::ReadString() { return std::string(Take(vkString, "string").text); }

bool TNodeValueReader::ReadBoolean() { return BooleanOf(Take(vkIdent, "True or False"), mSource, mWhere); }

std::string TNodeValueReader::ReadIdent() { return std::string(Take(vkIdent, "identifier").text); }

std::vector<std::uint8_t> TNodeValueReader::ReadBinary() {
    const std::span<const std::uint8_t> bytes = Take(vkBinary, "binary data").Bytes();
    return {bytes.begin(), bytes.end()};
}

void TNodeValueReader::ReadListBegin() {
    // Take has already moved the outer list past this one, so in (1 (2 3) 4) the read after the
    // inner ReadListEnd finds 4.
    const TValueNode& v = Take(vkList, "list (...)");
    mLists.push_back({v.List().data(), v.List().size(), 0});
}

// At the top level this is false even after the value was read, so it can end a loop only while a
// list is open.
bool TNodeValueReader::EndOfList() const { return mLists.size() > 1 && Peek() == nullptr; }

void TNodeValueReader::ReadListEnd() {
    if (mLists.size() < 2) Fail(nullptr, "no list is open");
    if (const TValueNode* v = Peek()) Fail(v, "end of list expected");
    mLists.pop_back();
}

void TNodeValueReader::CheckConsumed() const {
    // Checked first because Peek sees only the innermost list: one read completely but not closed
    // would otherwise pass.
    if (mLists.size() > 1) Fail(nullptr, "the list was not read to its end");
    if (const TValueNode* v = Peek()) Fail(v, "the value was not read");
}

}  // namespace tovaro::description

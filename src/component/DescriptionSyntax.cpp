#include "component/DescriptionSyntax.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/Assert.h"
#include "base/Exceptions.h"
#include "base/TextEncoding.h"

namespace tovaro::description {

namespace {

enum TTokenKind : std::uint8_t { tkEnd, tkIdent, tkInteger, tkFloat, tkString, tkBinary, tkSymbol };

struct TToken {
    TTokenKind kind = tkEnd;
    TPosition position;
    std::string text;  // identifier, number text, decoded string, or the symbol
    std::vector<std::uint8_t> bytes;
};

inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Asked for every character of every name: one look-up instead of five comparisons.
constexpr auto kIdentChars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9');
    return table;
}();
inline bool IsIdentChar(char c) { return kIdentChars[static_cast<unsigned char>(c)]; }
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string DescribeChar(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
    return "#" + std::to_string(u);
}

class TLexer {
public:
    TLexer(std::string_view text, const std::string& source) : mText(text), mSource(source) {}

    TToken Next() {
        SkipBlanks();
        TToken t;
        t.position = Here();
        if (AtEnd()) return t;
        char c = Cur();
        if (IsLetter(c)) return Identifier(t);
        if (IsDigit(c) || c == '$' || ((c == '-' || c == '+') && StartsNumberAfterSign())) return Number(t);
        if (c == '\'' || c == '#') return String(t);
        if (c == '{') return Binary(t);
        if (c == '=' || c == ':' || c == '[' || c == ']' || c == ',' || c == '<' || c == '>' ||
            c == '(' || c == ')' || c == '+') {
            Advance();
            t.kind = tkSymbol;
            t.text = std::string(1, c);
            return t;
        }
        Fail(t.position, "Unexpected character " + DescribeChar(c));
    }

    [[noreturn]] void Fail(TPosition p, const std::string& message) const {
        RaiseReadError(mSource, p, message);
    }
    TPosition Here() const { return {mLine, mColumn}; }

private:
    bool AtEnd() const { return mPos >= mText.size(); }
    char Cur() const { return mText[mPos]; }
    char At(std::size_t offset) const {
        return mPos + offset < mText.size() ? mText[mPos + offset] : '\0';
    }
    void Advance() {
        char c = mText[mPos++];
        if (c == '\n' || (c == '\r' && At(0) != '\n')) {
            ++mLine;
            mColumn = 1;
        } else if (c != '\r') {
            ++mColumn;
        }
    }
    // Past a character known not to end a line.
    void AdvanceInLine() {
        ++mPos;
        ++mColumn;
    }
    void SkipBlanks() {
        while (!AtEnd() && (Cur() == ' ' || Cur() == '\t' || Cur() == '\r' || Cur() == '\n')) Advance();
    }

    bool StartsNumberAfterSign() const {
        char n = At(1);
        if (IsDigit(n) || n == '$') return true;
        return SameWord(mText.substr(mPos + 1, 3), "inf") && !IsIdentChar(At(4));
    }

    TToken& Identifier(TToken& t) {
        t.kind = tkIdent;
        std::size_t start = mPos;
        for (;;) {
            while (!AtEnd() && IsIdentChar(Cur())) AdvanceInLine();
            if (At(0) == '.' && IsLetter(At(1))) {
                AdvanceInLine();
                continue;
            }
            break;
        }
        t.text = std::string(mText.substr(start, mPos - start));
        return t;
    }

    TToken& Number(TToken& t) {
        std::size_t start = mPos;
        t.kind = tkInteger;
        if (Cur() == '-' || Cur() == '+') Advance();
        if (IsLetter(At(0))) {  // a signed INF
            for (int i = 0; i < 3; ++i) Advance();
            t.kind = tkFloat;
        } else if (Cur() == '$') {
            Advance();
            if (HexValue(At(0)) < 0) Fail(t.position, "Hexadecimal digits expected after '$'");
            while (!AtEnd() && HexValue(Cur()) >= 0) Advance();
        } else {
            while (!AtEnd() && IsDigit(Cur())) Advance();
            if (At(0) == '.' && IsDigit(At(1))) {
                t.kind = tkFloat;
                Advance();
                while (!AtEnd() && IsDigit(Cur())) Advance();
            }
            if ((At(0) == 'e' || At(0) == 'E') &&
                (IsDigit(At(1)) || ((At(1) == '+' || At(1) == '-') && IsDigit(At(2))))) {
                t.kind = tkFloat;
                Advance();
                if (Cur() == '+' || Cur() == '-') Advance();
                while (!AtEnd() && IsDigit(Cur())) Advance();
            }
        }
        if (!AtEnd() && (IsIdentChar(Cur()) || Cur() == '.'))
            Fail(t.position, "Invalid number " + std::string(mText.substr(start, mPos - start + 1)));
        t.text = std::string(mText.substr(start, mPos - start));
        return t;
    }

    TToken& String(TToken& t) {
        t.kind = tkString;
        while (!AtEnd() && (Cur() == '\'' || Cur() == '#')) {
            if (Cur() == '\'') {
                Advance();
                for (;;) {
                    if (AtEnd() || Cur() == '\n' || Cur() == '\r') Fail(t.position, "Unterminated string");
                    if (Cur() == '\'') {
                        Advance();
                        if (!AtEnd() && Cur() == '\'') {
                            t.text += '\'';
                            Advance();
                            continue;
                        }
                        break;
                    }
                    t.text += Cur();
                    Advance();
                }
            } else {
                TPosition at = Here();
                Advance();
                t.text += CharacterCode(at);
            }
        }
        return t;
    }

    // #65, #$41: a Unicode code point, stored as UTF-8.
    std::string CharacterCode(TPosition at) {
        std::uint32_t cp = 0;
        bool any = false;
        bool hex = !AtEnd() && Cur() == '$';
        if (hex) Advance();
        while (!AtEnd() && (hex ? HexValue(Cur()) >= 0 : IsDigit(Cur()))) {
            cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(hex ? HexValue(Cur()) : Cur() - '0');
            if (cp > 0x10FFFF) Fail(at, "Character code out of range");
            any = true;
            Advance();
        }
        if (!any) Fail(at, "Character code expected after '#'");
        if (cp >= 0xD800 && cp <= 0xDFFF) Fail(at, "Character code out of range");
        std::string out;
        AppendUtf8(out, static_cast<char32_t>(cp));
        return out;
    }

    TToken& Binary(TToken& t) {
        t.kind = tkBinary;
        Advance();
        // Room for every byte up to the closing brace at once, instead of growing byte by byte.
        if (const std::size_t close = mText.find('}', mPos); close != std::string_view::npos)
            t.bytes.reserve((close - mPos) / 2);
        int high = -1;
        for (;;) {
            if (AtEnd()) Fail(t.position, "Unterminated binary data");
            char c = Cur();
            if (c == '}') break;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                Advance();
                continue;
            }
            int v = HexValue(c);
            if (v < 0) Fail(Here(), "Invalid hexadecimal digit " + DescribeChar(c));
            if (high < 0) {
                high = v;
            } else {
                t.bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
                high = -1;
            }
            AdvanceInLine();
        }
        if (high >= 0) Fail(t.position, "Odd number of hexadecimal digits in binary data");
        Advance();
        return t;
    }

    std::string_view mText;
    const std::string& mSource;
    std::size_t mPos = 0;
    int mLine = 1;
    int mColumn = 1;
};

class TParser {
public:
    TParser(std::string_view text, const std::string& source, int maxNesting)
        : mLexer(text, source), mMaxNesting(maxNesting) {}

    TObjectNode ParseAll() {
        if (!IsWord(Peek(), "object")) Fail(Peek().position, "'object' expected");
        TObjectNode root = ParseObject(1);
        if (Peek().kind != tkEnd) Fail(Peek().position, "End of description expected");
        return root;
    }

private:
    // The tokens looked ahead at: a ring that keeps its slots, where a deque would allocate a
    // block every few tokens. A token stays where it is until taken, as in a deque.
    const TToken& Peek(std::size_t n = 0) {
        Assert(n < kLookAhead, "TParser.Peek: looking further ahead than the ring holds");
        while (mAheadCount <= n) {
            mAhead[(mAheadFirst + mAheadCount) % kLookAhead] = mLexer.Next();
            ++mAheadCount;
        }
        return mAhead[(mAheadFirst + n) % kLookAhead];
    }
    TToken Take() {
        Peek();
        TToken t = std::move(mAhead[mAheadFirst]);
        mAheadFirst = (mAheadFirst + 1) % kLookAhead;
        --mAheadCount;
        return t;
    }
    [[noreturn]] void Fail(TPosition p, const std::string& message) { mLexer.Fail(p, message); }

    static bool IsWord(const TToken& t, std::string_view word) {
        return t.kind == tkIdent && SameWord(t.text, word);
    }
    static bool IsSymbol(const TToken& t, char c) {
        return t.kind == tkSymbol && t.text[0] == c;
    }
    bool StartsProperty() { return Peek().kind == tkIdent && IsSymbol(Peek(1), '='); }
    void CheckNesting(int depth, TPosition at) {
        if (depth > mMaxNesting)
            Fail(at, "Nesting deeper than " + std::to_string(mMaxNesting) + " levels");
    }
    std::string TakePlainIdent(const char* what) {
        const TToken& t = Peek();
        if (t.kind != tkIdent || t.text.find('.') != std::string::npos)
            Fail(t.position, std::string(what) + " expected");
        return Take().text;
    }

    TObjectNode ParseObject(int depth) {
        TToken keyword = Take();  // "object"
        CheckNesting(depth, keyword.position);
        TObjectNode node;
        node.position = keyword.position;
        std::string first = TakePlainIdent("Component name or class name");
        if (IsSymbol(Peek(), ':')) {
            Take();
            node.name = std::move(first);
            node.className = TakePlainIdent("Class name");
        } else {
            node.className = std::move(first);
        }
        for (;;) {
            const TToken& t = Peek();
            if (t.kind == tkEnd)
                Fail(t.position, "'end' expected: the block opened at line " +
                                     std::to_string(node.position.line) + " is not closed");
            if (StartsProperty()) {
                node.properties.push_back(ParseProperty(depth));
            } else if (IsWord(t, "object")) {
                node.children.push_back(ParseObject(depth + 1));
            } else if (IsWord(t, "end")) {
                Take();
                return node;
            } else if (t.kind == tkIdent) {
                Fail(Peek(1).position, "'=' expected after " + t.text);
            } else {
                Fail(t.position, "Property name, 'object' or 'end' expected");
            }
        }
    }

    TPropertyNode ParseProperty(int depth) {
        TPropertyNode p;
        TToken name = Take();
        p.path = std::move(name.text);
        p.position = name.position;
        Take();  // '='
        p.value = ParseValue(depth);
        return p;
    }

    TValueNode ParseValue(int depth) {
        TToken t = Take();
        TValueNode v;
        v.position = t.position;
        switch (t.kind) {
            case tkInteger: v.kind = vkInteger; v.text = std::move(t.text); return v;
            case tkFloat: v.kind = vkFloat; v.text = std::move(t.text); return v;
            case tkBinary: v.kind = vkBinary; v.bytes = std::move(t.bytes); return v;
            case tkString:
                v.kind = vkString;
                v.text = std::move(t.text);
                while (IsSymbol(Peek(), '+') && Peek(1).kind == tkString) {
                    Take();
                    v.text += Take().text;
                }
                return v;
            case tkIdent:
                // Reserved words: a missing value before the end of a block reads as one.
                if (SameWord(t.text, "end") || SameWord(t.text, "object")) Fail(t.position, "Value expected");
                v.kind = SameWord(t.text, "nil") ? vkNull : vkIdent;
                v.text = std::move(t.text);
                return v;
            case tkEnd: Fail(t.position, "Value expected");
            case tkSymbol: break;
        }
        switch (t.text[0]) {
            case '[': ParseSet(v); return v;
            case '(':
                CheckNesting(depth + 1, t.position);
                v.kind = vkList;
                while (!IsSymbol(Peek(), ')')) {
                    if (Peek().kind == tkEnd) Fail(Peek().position, "')' expected");
                    v.list.push_back(ParseValue(depth + 1));
                }
                Take();
                return v;
            case '<':
                CheckNesting(depth + 1, t.position);
                v.kind = vkCollection;
                while (!IsSymbol(Peek(), '>')) v.items.push_back(ParseItem(depth + 1));
                Take();
                return v;
            default: Fail(t.position, "Value expected");
        }
    }

    void ParseSet(TValueNode& v) {
        v.kind = vkSet;
        if (IsSymbol(Peek(), ']')) {
            Take();
            return;
        }
        for (;;) {
            v.names.push_back(TakePlainIdent("Set element"));
            TToken sep = Take();
            if (IsSymbol(sep, ']')) return;
            if (!IsSymbol(sep, ',')) Fail(sep.position, "',' or ']' expected");
        }
    }

    TItemNode ParseItem(int depth) {
        TItemNode item;
        item.position = Peek().position;
        if (!IsWord(Peek(), "item")) Fail(Peek().position, "'item' or '>' expected");
        Take();
        for (;;) {
            const TToken& t = Peek();
            if (StartsProperty()) {
                item.properties.push_back(ParseProperty(depth));
            } else if (IsWord(t, "end")) {
                Take();
                return item;
            } else if (t.kind == tkEnd) {
                Fail(t.position, "'end' expected: the item opened at line " +
                                     std::to_string(item.position.line) + " is not closed");
            } else if (t.kind == tkIdent) {
                Fail(Peek(1).position, "'=' expected after " + t.text);
            } else {
                Fail(t.position, "Property name or 'end' expected");
            }
        }
    }

    TLexer mLexer;
    static constexpr std::size_t kLookAhead = 4;
    std::array<TToken, kLookAhead> mAhead;
    std::size_t mAheadFirst = 0;
    std::size_t mAheadCount = 0;
    int mMaxNesting;
};

bool IsSpecialFloat(std::string_view text, double& value) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (SameWord(body, "inf")) {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (SameWord(text, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}

template <class F>
bool ParseFloating(const std::string& text, F& value) {
    double special;
    if (IsSpecialFloat(text, special)) {
        value = static_cast<F>(special);
        return true;
    }
    std::string_view body = text;
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    bool hex = body.starts_with("$") || body.starts_with("-$");
    if (hex) {
        std::int64_t n;
        if (!ParseInteger(text, n)) return false;
        value = static_cast<F>(n);
        return true;
    }
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    return ec == std::errc() && end == body.data() + body.size();
}

template <class F>
std::string FormatFloating(F value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    // Keep a float looking like one, so a DefineProperty reader asking NextValue() sees a float.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string FormatPosition(const std::string& sourceName, TPosition position) {
    std::string where = "line " + std::to_string(position.line) + ", column " + std::to_string(position.column);
    if (sourceName.empty()) {
        where[0] = 'L';
        return where;
    }
    return sourceName + ", " + where;
}

void RaiseReadError(const std::string& sourceName, TPosition position, const std::string& message) {
    throw EPositionedReadError(FormatPosition(sourceName, position) + ": " + message);
}

TObjectNode ParseDescription(std::string_view text, const std::string& sourceName, int maxNesting) {
    TParser parser(text, sourceName, maxNesting);
    return parser.ParseAll();
}

bool ParseInteger(const std::string& text, std::int64_t& value) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    int base = 10;
    if (!body.empty() && body[0] == '$') {
        base = 16;
        body.remove_prefix(1);
    }
    if (body.empty()) return false;
    std::uint64_t magnitude = 0;
    for (char c : body) {
        int digit = base == 16 ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (digit < 0) return false;
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(digit)) /
                            static_cast<unsigned>(base))
            return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > kMaxPositive + 1) return false;
        value = magnitude == kMaxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > kMaxPositive) return false;
        value = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

bool ParseSingle(const std::string& text, float& value) { return ParseFloating(text, value); }
bool ParseDouble(const std::string& text, double& value) { return ParseFloating(text, value); }

std::string FormatSingle(float value) { return FormatFloating(value); }
std::string FormatDouble(double value) { return FormatFloating(value); }

std::string FormatString(std::string_view value) {
    if (value.empty()) return "''";
    std::string out;
    bool quoted = false;
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            if (quoted) out += '\'';
            quoted = false;
            out += '#' + std::to_string(u);
            continue;
        }
        if (!quoted) out += '\'';
        quoted = true;
        out += c;
        if (c == '\'') out += '\'';
    }
    if (quoted) out += '\'';
    return out;
}

std::string FormatBinary(std::span<const std::uint8_t> bytes, const std::string& indent) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "{";
    bool wrap = bytes.size() > 32;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (wrap && i % 32 == 0) out += "\n" + indent;
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    out += '}';
    return out;
}

}  // namespace tovaro::description

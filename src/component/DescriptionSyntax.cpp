/*
 * Turns description text into a tree of nodes, and converts single numbers, strings and binary
 * data between text and value. ParseDescription copies the text into a TNodeStorage; TParser then
 * asks TLexer for tokens, at most two ahead, and builds objects, properties and values by
 * recursive descent. Names, strings and element arrays in the nodes point into that storage, so
 * object nodes share its ownership and it must outlive the views taken from them. Syntax errors
 * leave through RaiseReadError with a line and column. Between parses each thread keeps its
 * element buffers and one spare storage block for the next parse.
 */
#include <tovaro/component/DescriptionSyntax.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <tovaro/base/Assert.h>
#include <tovaro/base/Exceptions.h>
#include <tovaro/base/TextEncoding.h>
#include <tovaro/component/Component.h>
#include <tovaro/component/DescriptionScanning.h>

namespace tovaro::description {

namespace {

// Numbers keep their text at this stage. An INF or NAN without a sign starts with a letter, so it
// comes out as tkIdent; only a signed INF becomes a tkFloat.
enum TTokenKind : std::uint8_t { tkEnd, tkIdent, tkInteger, tkFloat, tkString, tkBinary, tkSymbol };

// Tokens are views: names, numbers and symbols into the storage's copy of the text, decoded
// strings and binary data into the storage, so that looking ahead and taking a token copies
// no characters.
struct TToken {
    // A token starts out as tkEnd, which lets Next return it with only the position filled in when
    // the text is used up.
    TTokenKind kind = tkEnd;
    TPosition position;
    std::string_view text;  // identifier, number text, decoded string, the symbol, or the bytes
};

inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Asked for every character of every name: one look-up instead of five comparisons.
constexpr auto kIdentChars = [] {
    // Filled at compile time. Bytes from 0x80 up stay false, so UTF-8 letters end a name.
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9');
    return table;
}();
// The cast matters: where char is signed, a byte of UTF-8 text would otherwise give a negative
// index.
inline bool IsIdentChar(char c) { return kIdentChars[static_cast<unsigned char>(c)]; }
// The value of a hex digit, or -1; binary data asks it for every digit.
constexpr auto kHexValues = [] {
    std::array<std::int8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        // -1 marks a non-digit. Callers rely on the sign: combining two values with | stays
        // negative if either is -1.
        table[size_t(c)] = -1;
        if (c >= '0' && c <= '9') table[size_t(c)] = static_cast<std::int8_t>(c - '0');
        if (c >= 'a' && c <= 'f') table[size_t(c)] = static_cast<std::int8_t>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') table[size_t(c)] = static_cast<std::int8_t>(c - 'A' + 10);
    }
    return table;
}();
inline int HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }
// Runs of the characters most of a description is made of (indentation, names and the digits
// of binary data), sixteen at a time where the processor offers it.
#if defined(__SSE2__)
// Bit i set when byte i of v is a name character.
inline unsigned IdentMask(__m128i v) {
    // SSE2 has no unsigned byte comparison, so a range is tested by subtracting its start and
    // checking that min(x, width) is still x; bytes below the start wrap round to large values.
    // Or-ing 0x20 folds the letter cases together: 'G' (0x47) becomes 0x67, minus 'a' is 6, a
    // letter; '@' (0x40) becomes 0x60, minus 'a' wraps to 0xFF, not a letter.
    const __m128i lower = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(lower, _mm_set1_epi8(25)), lower);
    const __m128i digit0 = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(digit0, _mm_set1_epi8(9)), digit0);
    const __m128i underscore = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), underscore)));
}
#endif

// Decodes pairs of hex digits from text at pos into out while sixteen digits in a row are all
// hex; returns the position reached and adds the bytes written to count.
std::size_t DecodeHexBlocks(std::string_view text, std::size_t pos, char* out, std::size_t& count) {
#if defined(__SSE2__)
    // The bound keeps the sixteen-byte load inside the text; a shorter rest is left to the plain
    // scan.
    while (pos + 16 <= text.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        const __m128i digit0 = _mm_sub_epi8(v, _mm_set1_epi8('0'));
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(digit0, _mm_set1_epi8(9)), digit0);
        const __m128i letter0 = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
        const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(letter0, _mm_set1_epi8(5)), letter0);
        // One character that is not a hex digit stops here with nothing of this block written, so
        // the plain scan can decode the pairs in front of it.
        if (_mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0xFFFF) break;
        // The two masks never overlap, so each byte takes its value from one side: '7' gives 7
        // from the digits, 'c' and 'C' give 2 + 10 = 12 from the letters.
        const __m128i values = _mm_or_si128(_mm_and_si128(digit, digit0),
                                            _mm_and_si128(letter, _mm_add_epi8(letter0, _mm_set1_epi8(10))));
        // Each 16-bit lane holds a pair, the first digit in its low byte.
        const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4);
        // For the pair "3F" the lane holds 3 in its low byte and 15 in its high byte: high becomes
        // 0x30, low 0x0F, and together they are 0x3F.
        const __m128i low = _mm_srli_epi16(values, 8);
        // No lane exceeds 0xFF after the or, so the saturating pack changes no value; it only
        // gathers the eight result bytes in the lower half.
        const __m128i bytes = _mm_packus_epi16(_mm_or_si128(high, low), _mm_setzero_si128());
        // Stores exactly eight bytes, half of the sixteen digits read, so the output needs no
        // slack behind it.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + count), bytes);
        count += 8;
        pos += 16;
    }
#else
    (void)out;
    (void)count;
#endif
    return pos;
}

// The lexer calls these, where they are inlined; the same code is exported for its tests below.
inline std::size_t ScanSpacesPlain(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos;
}

inline std::size_t ScanSpaces(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
    while (pos + 16 <= text.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
        // The lowest zero bit is the first byte that is no space: a mask of 0x0007 ends the run at
        // pos + 3.
        if (mask != 0xFFFF) return pos + static_cast<std::size_t>(std::countr_one(mask));
        pos += 16;
    }
#endif
    // Finishes the last bytes, fewer than sixteen, and does the whole work where SSE2 is not
    // offered.
    return ScanSpacesPlain(text, pos);
}

inline std::size_t ScanIdentPlain(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsIdentChar(text[pos])) ++pos;
    return pos;
}

inline std::size_t ScanIdent(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
    while (pos + 16 <= text.size()) {
        const unsigned mask = IdentMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos)));
        if (mask != 0xFFFF) return pos + static_cast<std::size_t>(std::countr_one(mask));
        pos += 16;
    }
#endif
    return ScanIdentPlain(text, pos);
}

// Advances by whole pairs only. When it stops, pos is at the first digit of the pair that failed,
// so Binary can look at that pair one character at a time.
inline std::size_t ScanHexPairsPlain(std::string_view text, std::size_t pos, char* out, std::size_t& count) {
    while (pos + 1 < text.size()) {
        const int h = HexValue(text[pos]);
        const int l = HexValue(text[pos + 1]);
        // Negative when either digit is -1, which saves a second comparison.
        if ((h | l) < 0) break;
        out[count++] = static_cast<char>(h * 16 + l);
        pos += 2;
    }
    return pos;
}

inline std::size_t ScanHexPairs(std::string_view text, std::size_t pos, char* out, std::size_t& count) {
    // The block decoder runs first, as an argument, and hands on the position it reached. count
    // goes by reference, so the plain scan goes on writing behind the bytes already there.
    return ScanHexPairsPlain(text, DecodeHexBlocks(text, pos, out, count), out, count);
}

}  // namespace

std::size_t SpaceRun(std::string_view text, std::size_t pos) { return ScanSpaces(text, pos); }
std::size_t PlainSpaceRun(std::string_view text, std::size_t pos) { return ScanSpacesPlain(text, pos); }
std::size_t IdentRun(std::string_view text, std::size_t pos) { return ScanIdent(text, pos); }
std::size_t PlainIdentRun(std::string_view text, std::size_t pos) { return ScanIdentPlain(text, pos); }
std::size_t HexPairRun(std::string_view text, std::size_t pos, char* out, std::size_t& count) {
    return ScanHexPairs(text, pos, out, count);
}
std::size_t PlainHexPairRun(std::string_view text, std::size_t pos, char* out, std::size_t& count) {
    return ScanHexPairsPlain(text, pos, out, count);
}

namespace {

// Visible ASCII is shown in quotes, anything else by its byte number: a space reads #32, and a
// UTF-8 character is reported by the one byte looked at.
std::string DescribeChar(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
    return "#" + std::to_string(u);
}

// Walks the text once from front to back. Lines and columns start at 1 and a column counts bytes,
// not characters, so a two-byte UTF-8 letter in a string moves it by two. The source name is held
// by reference and must outlive the lexer.
class TLexer {
public:
    // text lies in storage, which keeps what the tokens point at.
    TLexer(std::string_view text, TNodeStorage& storage, const std::string& source)
        : mText(text), mStorage(storage), mSource(source) {}

    TToken Next() {
        SkipBlanks();
        TToken t;
        t.position = Here();
        // At the end this returns a fresh tkEnd on each call, so the parser may look ahead past
        // the last token.
        if (AtEnd()) return t;
        char c = Cur();
        if (IsLetter(c)) return Identifier(t);
        // Must come before the symbols: a '+' starts a number only if a digit, '$' or INF follows,
        // and otherwise falls through to the symbol that joins strings. A '-' without a number
        // after it is an unexpected character.
        if (IsDigit(c) || c == '$' || ((c == '-' || c == '+') && StartsNumberAfterSign())) return Number(t);
        if (c == '\'' || c == '#') return String(t);
        if (c == '{') return Binary(t);
        if (c == '=' || c == ':' || c == '[' || c == ']' || c == ',' || c == '<' || c == '>' ||
            c == '(' || c == ')' || c == '+') {
            t.kind = tkSymbol;
            t.text = mText.substr(mPos, 1);
            AdvanceInLine();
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
        // Zero beyond the end matches none of the characters looked for, so looking ahead needs no
        // bounds check of its own.
        return mPos + offset < mText.size() ? mText[mPos + offset] : '\0';
    }
    void Advance() {
        char c = mText[mPos++];
        // mPos has already moved, so At(0) is the character after c. In a CR LF pair the CR
        // changes neither line nor column and the LF counts the line; a CR on its own counts as a
        // line end.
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
        for (;;) {
            // The indentation: a run of spaces on one line.
            const std::size_t run = ScanSpaces(mText, mPos);
            mColumn += static_cast<int>(run - mPos);
            mPos = run;
            if (AtEnd() || (Cur() != '\t' && Cur() != '\r' && Cur() != '\n')) return;
            // Tabs and line ends go through Advance one by one, a tab counting as one column,
            // before the next run of spaces is tried.
            Advance();
        }
    }

    bool StartsNumberAfterSign() const {
        char n = At(1);
        if (IsDigit(n) || n == '$') return true;
        // The fourth character must not continue the name, so +INF is a number and +info is not.
        // The substr cannot throw, since the sign itself stands at mPos.
        return SameText(mText.substr(mPos + 1, 3), "inf") && !IsIdentChar(At(4));
    }

    // A run of characters of one line, all of which pass.
    template <class Pred>
    void SkipInLine(Pred pass) {
        std::size_t end = mPos;
        while (end < mText.size() && pass(mText[end])) ++end;
        // Only the column moves, so pass must refuse line ends.
        mColumn += static_cast<int>(end - mPos);
        mPos = end;
    }

    // Takes a dotted path such as Position.Coordinates as a single token. Whether dots are allowed
    // is for the parser to say, through TakePlainIdent.
    TToken& Identifier(TToken& t) {
        t.kind = tkIdent;
        std::size_t start = mPos;
        for (;;) {
            const std::size_t end = ScanIdent(mText, mPos);
            mColumn += static_cast<int>(end - mPos);
            mPos = end;
            // A dot is taken only when a letter follows. In "A." or "A.1" the name ends before the
            // dot, and Next then fails on the dot.
            if (At(0) == '.' && IsLetter(At(1))) {
                AdvanceInLine();
                continue;
            }
            break;
        }
        t.text = mText.substr(start, mPos - start);
        return t;
    }

    TToken& Number(TToken& t) {
        std::size_t start = mPos;
        t.kind = tkInteger;
        if (Cur() == '-' || Cur() == '+') AdvanceInLine();
        // Next came here only after StartsNumberAfterSign, so a letter behind the sign has already
        // been matched as INF and three characters can be skipped unchecked.
        if (IsLetter(At(0))) {  // a signed INF
            for (int i = 0; i < 3; ++i) AdvanceInLine();
            t.kind = tkFloat;
        } else if (Cur() == '$') {
            AdvanceInLine();
            if (HexValue(At(0)) < 0) Fail(t.position, "Hexadecimal digits expected after '$'");
            SkipInLine([](char c) { return HexValue(c) >= 0; });
        } else {
            SkipInLine(IsDigit);
            // A dot without a digit behind it is not taken; the check below then refuses it. So
            // 1.5 is a float, while "1." is an invalid number.
            if (At(0) == '.' && IsDigit(At(1))) {
                t.kind = tkFloat;
                AdvanceInLine();
                SkipInLine(IsDigit);
            }
            // An exponent alone makes a float: 2e3 and 2e+3 are tkFloat without a decimal point.
            // An 'e' with no digits behind it is left for the check below.
            if ((At(0) == 'e' || At(0) == 'E') &&
                (IsDigit(At(1)) || ((At(1) == '+' || At(1) == '-') && IsDigit(At(2))))) {
                t.kind = tkFloat;
                AdvanceInLine();
                if (Cur() == '+' || Cur() == '-') AdvanceInLine();
                SkipInLine(IsDigit);
            }
        }
        // A number must not run straight into a name or another dot. "12abc" is refused here
        // instead of becoming 12 and abc, and the message shows one character more than was
        // accepted: "Invalid number 12a".
        if (!AtEnd() && (IsIdentChar(Cur()) || Cur() == '.'))
            Fail(t.position, "Invalid number " + std::string(mText.substr(start, mPos - start + 1)));
        t.text = mText.substr(start, mPos - start);
        return t;
    }

    TToken& String(TToken& t) {
        t.kind = tkString;
        // Most strings are one quoted piece without doubled quotes: a view of the text.
        if (Cur() == '\'') {
            const std::size_t start = mPos + 1;
            std::size_t end = start;
            while (end < mText.size() && mText[end] != '\'' && mText[end] != '\n' && mText[end] != '\r') ++end;
            // The character after the closing quote decides. Another quote means a doubled quote,
            // as in 'it''s', and a '#' means a character code belongs to the same string; both
            // need decoding. mPos has not moved yet, so the slow path starts again at the opening
            // quote and also reports an unterminated string.
            if (end < mText.size() && mText[end] == '\'' && At(end + 1 - mPos) != '\'' &&
                At(end + 1 - mPos) != '#') {
                mColumn += static_cast<int>(end + 1 - mPos);
                mPos = end + 1;
                t.text = mText.substr(start, end - start);
                return t;
            }
        }
        std::string& text = mDecoded;
        text.clear();
        // Quoted pieces and character codes that touch form one string: 'a'#13#10'b' is a, CR, LF,
        // b. A blank between pieces ends it.
        while (!AtEnd() && (Cur() == '\'' || Cur() == '#')) {
            if (Cur() == '\'') {
                Advance();
                for (;;) {
                    if (AtEnd() || Cur() == '\n' || Cur() == '\r') Fail(t.position, "Unterminated string");
                    if (Cur() == '\'') {
                        Advance();
                        // A quote right behind a quote stands for one quote character, and the
                        // piece goes on.
                        if (!AtEnd() && Cur() == '\'') {
                            text += '\'';
                            Advance();
                            continue;
                        }
                        break;
                    }
                    text += Cur();
                    Advance();
                }
            } else {
                TPosition at = Here();
                Advance();
                AppendCharacterCode(text, at);
            }
        }
        // mDecoded is reused for the next string, so the token needs a copy that stays.
        t.text = mStorage.Keep(text);
        return t;
    }

    // #65, #$41: a Unicode code point, stored as UTF-8.
    void AppendCharacterCode(std::string& out, TPosition at) {
        std::uint32_t cp = 0;
        bool any = false;
        // The '#' has been taken already. The loop runs over as many digits as follow, decimal or,
        // after '$', hexadecimal; at is the position of the '#', for messages.
        bool hex = !AtEnd() && Cur() == '$';
        if (hex) Advance();
        while (!AtEnd() && (hex ? HexValue(Cur()) >= 0 : IsDigit(Cur()))) {
            cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(hex ? HexValue(Cur()) : Cur() - '0');
            // Checked after each digit, which also keeps cp from overflowing: the largest value
            // carried on, 0x10FFFF, times 16 plus 15 still fits 32 bits.
            if (cp > 0x10FFFF) Fail(at, "Character code out of range");
            any = true;
            Advance();
        }
        if (!any) Fail(at, "Character code expected after '#'");
        // Surrogates are not characters of their own and have no valid UTF-8 form.
        if (cp >= 0xD800 && cp <= 0xDFFF) Fail(at, "Character code out of range");
        AppendUtf8(out, static_cast<char32_t>(cp));
    }

    TToken& Binary(TToken& t) {
        t.kind = tkBinary;
        AdvanceInLine();
        // Room for every byte up to the closing brace at once; the bytes go straight there.
        const std::size_t close = mText.find('}', mPos);
        // Each byte takes two digits, so half the characters up to the brace is enough even when
        // blanks lie between them. With no closing brace the room reaches to the end of the text,
        // and the loop below fails there.
        const std::size_t room = ((close == std::string_view::npos ? mText.size() : close) - mPos) / 2;
        auto* bytes = mStorage.Allocate<char>(room);
        std::size_t count = 0;
        // The first digit of a pair whose second has not been read yet, or -1 between pairs.
        int high = -1;
        for (;;) {
            // Scanning in pairs is right only between pairs. In "{4 0}" the scan decodes nothing,
            // high becomes 4, the blank is skipped, and 0 completes the byte 0x40; scanning with
            // high still set would pair the digits wrongly.
            if (high < 0) {
                // The usual run: pairs of digits on one line.
                const std::size_t pos = ScanHexPairs(mText, mPos, bytes, count);
                mColumn += static_cast<int>(pos - mPos);
                mPos = pos;
            }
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
                bytes[count++] = static_cast<char>(high * 16 + v);
                high = -1;
            }
            AdvanceInLine();
        }
        // Reached only at the closing brace, with a digit left that has no partner.
        if (high >= 0) Fail(t.position, "Odd number of hexadecimal digits in binary data");
        AdvanceInLine();
        t.text = std::string_view(bytes, count);
        return t;
    }

    std::string_view mText;
    TNodeStorage& mStorage;
    const std::string& mSource;
    std::string mDecoded;  // a string with quotes or character codes, put together
    std::size_t mPos = 0;
    int mLine = 1;
    int mColumn = 1;
};

// Collects the elements of the open blocks, innermost last: a block takes its own from the top
// when it closes, so that every block of every depth shares one growing buffer. The buffers are
// kept for the next description read on the thread (parsing calls no outside code, so it never
// runs twice at once on one thread); a very large one is let go.
template <class T>
class TElementStack {
public:
    TElementStack() : mItems(Buffer()) { mItems.clear(); }
    ~TElementStack() {
        mItems.clear();
        // clear() keeps the capacity, so swapping with an empty vector is what gives the memory
        // back. The limit counts elements, not bytes.
        if (mItems.capacity() > kKeptCapacity) std::vector<T>().swap(mItems);
    }
    TElementStack(const TElementStack&) = delete;
    TElementStack& operator=(const TElementStack&) = delete;

    // A block notes the mark before its first push and passes it to Close. If the outer block has
    // pushed 2 elements, an inner one marks 2, pushes 3, and closing takes those 3 and leaves the
    // outer block's 2 on top again.
    std::size_t Mark() const { return mItems.size(); }
    void Push(T&& item) { mItems.push_back(std::move(item)); }
    void Push(const T& item) { mItems.push_back(item); }
    // The elements since mark, copied into storage.
    std::span<const T> Close(std::size_t mark, TNodeStorage& storage) {
        const std::size_t count = mItems.size() - mark;
        // An empty block allocates nothing and yields a null pointer with count 0.
        T* out = count ? storage.Allocate<T>(count) : nullptr;
        std::uninitialized_copy(mItems.begin() + static_cast<std::ptrdiff_t>(mark), mItems.end(), out);
        mItems.resize(mark);
        return {out, count};
    }
    // The elements since mark, for a node that keeps a vector of its own (of the exact size).
    std::vector<T> CloseToVector(std::size_t mark) {
        std::vector<T> out(std::make_move_iterator(mItems.begin() + static_cast<std::ptrdiff_t>(mark)),
                           std::make_move_iterator(mItems.end()));
        mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(mark), mItems.end());
        return out;
    }

private:
    static constexpr std::size_t kKeptCapacity = 1024;
    static std::vector<T>& Buffer() {
        thread_local std::vector<T> buffer;
        return buffer;
    }
    std::vector<T>& mItems;
};

// One method per construct, each taking its tokens through Peek and Take. Since nested blocks are
// nested calls, mMaxNesting also bounds how deep the recursion goes.
class TParser {
public:
    TParser(std::shared_ptr<TNodeStorage> storage, std::string_view text, const std::string& source,
            int maxNesting)
        : mStorage(std::move(storage)), mLexer(text, *mStorage, source), mMaxNesting(maxNesting) {}

    TObjectNode ParseAll() {
        if (!IsWord(Peek(), "object")) Fail(Peek().position, "'object' expected");
        TObjectNode root = ParseObject(1);
        // One root per description: anything but blanks after its 'end' is an error.
        if (Peek().kind != tkEnd) Fail(Peek().position, "End of description expected");
        return root;
    }

private:
    // The grammar looks at most one token past the next.
    const TToken& Peek(std::size_t n = 0) {
        Assert(n < kLookAhead, "TParser.Peek: looking further ahead than the parser holds");
        while (mAheadCount <= n) mAhead[mAheadCount++] = mLexer.Next();
        return mAhead[n];
    }
    TToken Take() {
        Peek();
        // Copied before the slots shift. Its text stays valid, being a view into the storage or
        // the kept text.
        const TToken t = mAhead[0];
        mAhead[0] = mAhead[1];
        --mAheadCount;
        return t;
    }
    [[noreturn]] void Fail(TPosition p, const std::string& message) { mLexer.Fail(p, message); }

    static bool IsWord(const TToken& t, std::string_view word) {
        return t.kind == tkIdent && SameText(t.text, word);
    }
    static bool IsSymbol(const TToken& t, char c) {
        return t.kind == tkSymbol && t.text[0] == c;
    }
    // Tells a property from a keyword by the '=' behind it. Callers ask this before they look for
    // 'object' or 'end', so a property of either name can still be read.
    bool StartsProperty() { return Peek().kind == tkIdent && IsSymbol(Peek(1), '='); }
    void CheckNesting(int depth, TPosition at) {
        if (depth > mMaxNesting)
            Fail(at, "Nesting deeper than " + std::to_string(mMaxNesting) + " levels");
    }
    std::string_view TakePlainIdent(const char* what) {
        const TToken& t = Peek();
        // Component, class and set element names are single names, so a dotted path is refused.
        if (t.kind != tkIdent || t.text.find('.') != std::string_view::npos)
            Fail(t.position, std::string(what) + " expected");
        return Take().text;
    }

    // The caller has seen that the next token is 'object'. Properties and nested objects may come
    // in any order until the matching 'end'.
    TObjectNode ParseObject(int depth) {
        TToken keyword = Take();  // "object"
        CheckNesting(depth, keyword.position);
        TObjectNode node;
        node.position = keyword.position;
        std::string_view first = TakePlainIdent("Component name or class name");
        if (IsSymbol(Peek(), ':')) {
            Take();
            node.name = first;
            node.className = TakePlainIdent("Class name");
        } else {
            // Without a colon the single word is the class, as in `object TForm1`, and no name is
            // set.
            node.className = first;
        }
        // Nested objects push their properties on the same stack above this mark and take them off
        // at their own 'end', so properties written after a child still join those before it.
        const std::size_t mark = mProperties.Mark();
        for (;;) {
            const TToken& t = Peek();
            if (t.kind == tkEnd)
                Fail(t.position, "'end' expected: the block opened at line " +
                                     std::to_string(node.position.line) + " is not closed");
            if (StartsProperty()) {
                // Pushed only once its value is complete. By then the items of a collection value
                // have taken their own properties off the stack, so the two cannot mix.
                mProperties.Push(ParseProperty(depth));
            } else if (IsWord(t, "object")) {
                // Most objects hold a few children; a root may hold thousands, which move once
                // per doubling here instead of also through a buffer of their own.
                if (node.children.empty()) node.children.reserve(4);
                node.children.push_back(ParseObject(depth + 1));
            } else if (IsWord(t, "end")) {
                Take();
                node.properties = mProperties.CloseToVector(mark);
                // Each object node holds the storage, so a part of the tree kept on its own still
                // has its texts.
                node.storage = mStorage;
                return node;
            } else if (t.kind == tkIdent) {
                // Names the place where the '=' should stand, not the name. t is still valid, as
                // Peek(1) leaves the first slot alone.
                Fail(Peek(1).position, "'=' expected after " + std::string(t.text));
            } else {
                Fail(t.position, "Property name, 'object' or 'end' expected");
            }
        }
    }

    // Name and '=' are taken unchecked: StartsProperty must have returned true. The depth is
    // passed on as it is, because only lists and collections add a level.
    TPropertyNode ParseProperty(int depth) {
        TPropertyNode p;
        TToken name = Take();
        p.path = name.text;
        p.position = name.position;
        Take();  // '='
        p.value = ParseValue(depth);
        return p;
    }

    template <class T>
    static void SetElements(TValueNode& v, std::span<const T> elements) {
        // The element type is lost here; v.kind says which one to read back: names for vkSet,
        // values for vkList, items for vkCollection.
        v.elements = elements.data();
        v.count = static_cast<std::uint32_t>(elements.size());
    }

    // Reads one value of whatever form comes next. Numbers are passed on as text without a range
    // check, so an integer of any length parses here and is judged by ParseInteger later.
    TValueNode ParseValue(int depth) {
        TToken t = Take();
        TValueNode v;
        v.position = t.position;
        v.text = t.text;
        switch (t.kind) {
            case tkInteger: v.kind = vkInteger; return v;
            case tkFloat: v.kind = vkFloat; return v;
            case tkBinary: v.kind = vkBinary; return v;
            case tkString:
                v.kind = vkString;
                // A long string may be written in pieces, 'abc' + 'def'. The '+' is taken only
                // when a string follows; otherwise it stays and the caller fails on it.
                if (IsSymbol(Peek(), '+') && Peek(1).kind == tkString) {
                    std::string joined(v.text);
                    while (IsSymbol(Peek(), '+') && Peek(1).kind == tkString) {
                        Take();
                        joined += Take().text;
                    }
                    v.text = mStorage->Keep(joined);
                }
                return v;
            case tkIdent:
                // Reserved words: a missing value before the end of a block reads as one.
                if (SameText(t.text, "end") || SameText(t.text, "object")) Fail(t.position, "Value expected");
                // True, an enumeration name, a component reference and an unsigned INF all look
                // alike here and become vkIdent; the text alone does not tell them apart.
                v.kind = SameText(t.text, "nil") ? vkNull : vkIdent;
                return v;
            case tkEnd: Fail(t.position, "Value expected");
            case tkSymbol: break;
        }
        // The bracket just taken is no part of the value; t.text still holds it for the switch.
        v.text = {};
        switch (t.text[0]) {
            case '[': ParseSet(v); return v;
            case '(': {
                CheckNesting(depth + 1, t.position);
                v.kind = vkList;
                const std::size_t mark = mValues.Mark();
                // Elements are separated by blanks alone: in (1 2 3) each pass reads one value,
                // and a comma fails as "Value expected".
                while (!IsSymbol(Peek(), ')')) {
                    if (Peek().kind == tkEnd) Fail(Peek().position, "')' expected");
                    mValues.Push(ParseValue(depth + 1));
                }
                Take();
                SetElements(v, mValues.Close(mark, *mStorage));
                return v;
            }
            case '<': {
                CheckNesting(depth + 1, t.position);
                v.kind = vkCollection;
                const std::size_t mark = mItems.Mark();
                while (!IsSymbol(Peek(), '>')) mItems.Push(ParseItem(depth + 1));
                Take();
                SetElements(v, mItems.Close(mark, *mStorage));
                return v;
            }
            default: Fail(t.position, "Value expected");
        }
    }

    void ParseSet(TValueNode& v) {
        v.kind = vkSet;
        // The empty set is settled first, because the loop below demands a name each time round.
        // That also refuses a trailing comma, as in [a, ].
        if (IsSymbol(Peek(), ']')) {
            Take();
            return;
        }
        const std::size_t mark = mNames.Mark();
        for (;;) {
            mNames.Push(TakePlainIdent("Set element"));
            TToken sep = Take();
            if (IsSymbol(sep, ']')) break;
            if (!IsSymbol(sep, ',')) Fail(sep.position, "',' or ']' expected");
        }
        SetElements(v, mNames.Close(mark, *mStorage));
    }

    TItemNode ParseItem(int depth) {
        TItemNode item;
        item.position = Peek().position;
        // The end of the text inside a collection arrives here too, since ParseValue watches only
        // for '>'.
        if (!IsWord(Peek(), "item")) Fail(Peek().position, "'item' or '>' expected");
        Take();
        const std::size_t mark = mProperties.Mark();
        for (;;) {
            const TToken& t = Peek();
            if (StartsProperty()) {
                mProperties.Push(ParseProperty(depth));
            } else if (IsWord(t, "end")) {
                Take();
                // Unlike those of an object, an item's properties are copied into the storage, so
                // the item holds just a view of them.
                item.properties = mProperties.Close(mark, *mStorage);
                return item;
            } else if (t.kind == tkEnd) {
                Fail(t.position, "'end' expected: the item opened at line " +
                                     std::to_string(item.position.line) + " is not closed");
            } else if (t.kind == tkIdent) {
                Fail(Peek(1).position, "'=' expected after " + std::string(t.text));
            } else {
                Fail(t.position, "Property name or 'end' expected");
            }
        }
    }

    // Must be declared before mLexer, which is built with a reference to the storage this member
    // holds.
    std::shared_ptr<TNodeStorage> mStorage;
    TLexer mLexer;
    // Two are needed: a name with its '=', and a '+' with the string after it.
    static constexpr std::size_t kLookAhead = 2;
    std::array<TToken, kLookAhead> mAhead;
    std::size_t mAheadCount = 0;
    int mMaxNesting;
    TElementStack<TPropertyNode> mProperties;
    TElementStack<TValueNode> mValues;
    TElementStack<TItemNode> mItems;
    TElementStack<std::string_view> mNames;
};

// Recognises INF with or without a sign, and NAN without one. value is left alone when the result
// is false.
bool IsSpecialFloat(std::string_view text, double& value) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (SameText(body, "inf")) {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (SameText(text, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}

template <class F>
bool ParseFloating(std::string_view text, F& value) {
    double special;
    if (IsSpecialFloat(text, special)) {
        value = static_cast<F>(special);
        return true;
    }
    std::string_view body = text;
    // from_chars accepts a leading '-' but no '+'.
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    bool hex = body.starts_with("$") || body.starts_with("-$");
    if (hex) {
        std::int64_t n;
        // Gets the text with its sign, which ParseInteger handles itself: -$10 gives -16, then
        // converted to F.
        if (!ParseInteger(text, n)) return false;
        value = static_cast<F>(n);
        return true;
    }
    // Parsed as F directly, so a float is not rounded by way of double, and 1e39 is out of range
    // for float but not for double. Characters left over, as in "1.5x", fail on the end check.
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    return ec == std::errc() && end == body.data() + body.size();
}

template <class F>
std::string FormatFloating(F value) {
    // Not-a-number and the infinities go first, so that they get the spelling of the description
    // format rather than that of to_chars.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[64];
    // Without a precision to_chars writes the shortest text that reads back as the same value,
    // which fits well within the buffer.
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

// Does not return; TLexer::Fail is declared noreturn on the strength of that.
void RaiseReadError(const std::string& sourceName, TPosition position, const std::string& message) {
    throw EPositionedReadError(FormatPosition(sourceName, position) + ": " + message);
}

namespace {

// A block waiting as the spare is out of bounds for the address sanitizer, so that a node kept
// longer than its storage is still caught there.
#if defined(__SANITIZE_ADDRESS__)
void PoisonSpare(const void* bytes, std::size_t size) { ASAN_POISON_MEMORY_REGION(bytes, size); }
void UnpoisonSpare(const void* bytes, std::size_t size) { ASAN_UNPOISON_MEMORY_REGION(bytes, size); }
#else
void PoisonSpare(const void*, std::size_t) {}
void UnpoisonSpare(const void*, std::size_t) {}
#endif

// One block of a storage that went, kept for the next description parsed on the thread: reading
// many descriptions one after another then asks the heap for no large block each time.
struct TSpareBlock {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t size = 0;
    // 1 MiB. Larger blocks are freed with their storage, so one huge description does not hold its
    // memory for the life of the thread.
    static constexpr std::size_t kMaxKept = std::size_t{1} << 20;
};
// Trivially destructible, so that it can still be asked after the spare itself is gone, when a
// storage outlives the thread's objects.
thread_local bool tSpareGone = false;
struct TSpareHolder {
    TSpareBlock spare;
    ~TSpareHolder() {
        // Runs before the spare's own memory is freed, so the block goes back to the heap
        // unmarked.
        UnpoisonSpare(spare.bytes.get(), spare.size);
        tSpareGone = true;
    }
};
thread_local TSpareHolder tSpare;

}  // namespace

// Offers the blocks to the spare of the thread that destroys the storage, which need not be the
// one that parsed.
TNodeStorage::~TNodeStorage() {
    if (tSpareGone) return;
    TSpareBlock& spare = tSpare.spare;
    for (TBlock& block : mBlocks) {
        // Keeps the largest block within the limit: with no spare yet and blocks of 1000 and 2000
        // bytes, the first is kept and then replaced by the second. Blocks not taken are freed
        // with mBlocks.
        if (block.size > TSpareBlock::kMaxKept || block.size <= spare.size) continue;
        // The old spare is freed by the assignment below, so its mark has to go first.
        UnpoisonSpare(spare.bytes.get(), spare.size);
        spare.bytes = std::move(block.bytes);
        spare.size = block.size;
        PoisonSpare(spare.bytes.get(), spare.size);
    }
}

// Hands out memory from the front of the current block; pieces are not freed one by one but go
// with the storage. What is left of a block when a request does not fit stays unused.
void* TNodeStorage::AllocateBytes(std::size_t size, std::size_t alignment) {
    // For alignment 8 and an address 5 past a multiple of 8 this is 3. The outer modulo turns 8
    // into 0 for an address already aligned.
    std::size_t pad = (alignment - reinterpret_cast<std::uintptr_t>(mFree) % alignment) % alignment;
    if (mLeft < size + pad) {
        // Blocks come from operator new, aligned for anything a node holds.
        const std::size_t wanted = std::max(size, mNextBlockSize);
        TBlock block;
        // A spare is taken whole, with its real size, so anything beyond the amount wanted serves
        // later requests. Setting its size to 0 marks the spare as empty.
        if (!tSpareGone && tSpare.spare.size >= wanted) {
            block.bytes = std::move(tSpare.spare.bytes);
            block.size = std::exchange(tSpare.spare.size, 0);
            UnpoisonSpare(block.bytes.get(), block.size);
        } else {
            block.bytes = std::make_unique_for_overwrite<std::byte[]>(wanted);
            block.size = wanted;
        }
        mFree = block.bytes.get();
        mLeft = block.size;
        mBlocks.push_back(std::move(block));
        // Sizes double up to 16 MiB, so a long description needs few blocks. A single request
        // above that still gets its full size through the max above.
        mNextBlockSize = std::min<std::size_t>(mNextBlockSize * 2, std::size_t{1} << 24);
        pad = 0;
    }
    void* out = mFree + pad;
    mFree += pad + size;
    mLeft -= pad + size;
    return out;
}

std::string_view TNodeStorage::Keep(std::string_view text) {
    // Empty text takes no room and gives a view with a null pointer.
    if (text.empty()) return {};
    char* out = Allocate<char>(text.size());
    std::copy(text.begin(), text.end(), out);
    return {out, text.size()};
}

TObjectNode ParseDescription(std::string_view text, const std::string& sourceName, int maxNesting) {
    // Room for the copy of the text and for the binary data and strings decoded from it, which
    // are shorter than their text; lists and collections may need a block more.
    auto storage = std::make_shared<TNodeStorage>(text.size() + text.size() / 2 + 64);
    // Parsing works on this copy, so the caller's text may go once this returns. Moving the shared
    // pointer afterwards does not move the bytes the view points at.
    const std::string_view kept = storage->Keep(text);
    TParser parser(std::move(storage), kept, sourceName, maxNesting);
    return parser.ParseAll();
}

// Accepts an optional sign, then decimal digits or '$' with hex digits, and nothing else. value is
// written only on success.
bool ParseInteger(std::string_view text, std::int64_t& value) {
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
        // Tests before multiplying, so magnitude cannot wrap. In decimal with magnitude
        // 1844674407370955161, a digit 5 still fits, since (max - 5) / 10 is that same number,
        // while a digit 6 gives a limit one lower and is refused.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(digit)) /
                            static_cast<unsigned>(base))
            return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative side reaches one further. 9223372036854775808 has no positive int64 form to
        // negate, so the minimum is assigned directly.
        if (magnitude > kMaxPositive + 1) return false;
        value = magnitude == kMaxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(magnitude);
    } else {
        // Hex digits are a magnitude, not a bit pattern: $FFFFFFFFFFFFFFFF is refused, not read as
        // -1.
        if (magnitude > kMaxPositive) return false;
        value = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

bool ParseSingle(std::string_view text, float& value) { return ParseFloating(text, value); }
bool ParseDouble(std::string_view text, double& value) { return ParseFloating(text, value); }

std::string FormatSingle(float value) { return FormatFloating(value); }
std::string FormatDouble(double value) { return FormatFloating(value); }

// Writes what the lexer's String reads back: it's becomes 'it''s', and a, CR, LF, b becomes
// 'a'#13#10'b'. Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable.
std::string FormatString(std::string_view value) {
    if (value.empty()) return "''";
    std::string out;
    bool quoted = false;
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        // Control characters leave the quotes and become codes. Line ends have to, since the lexer
        // refuses them inside quotes.
        if (u < 0x20 || u == 0x7F) {
            if (quoted) out += '\'';
            quoted = false;
            out += '#' + std::to_string(u);
            continue;
        }
        // Opens a piece at the start and again after a code, so a digit following a code is not
        // taken for part of it: #13'5'.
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
    // Up to 32 bytes stay on one line. With 33, a break comes before byte 0 and before byte 32,
    // giving a line of 64 digits and one of 2; the lexer skips such breaks.
    bool wrap = bytes.size() > 32;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (wrap && i % 32 == 0) out += "\n" + indent;
        // The upper half comes first, in the order the lexer puts a pair together: 0x3F is written
        // 3F.
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    out += '}';
    return out;
}

}  // namespace tovaro::description

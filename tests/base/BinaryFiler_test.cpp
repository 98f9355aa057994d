/*
 * Checks the tagged binary format of TBinaryWriter and TBinaryReader, and the ten-byte extended
 * floats inside it, against byte sequences spelled out by hand. Encoding cases run a callback on a
 * writer over a memory stream and compare everything it left there; decoding cases lay bytes in
 * such a stream and run a callback on a reader. Testing the two directions apart lets a mistake
 * shared by writer and reader still show. The last test alone feeds the writer's output to the
 * reader. Both filers buffer, so the stream's contents and position are looked at after the filer
 * is flushed or destroyed.
 */
#include <tovaro/base/PersistentClasses.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace tovaro {
namespace {

using Bytes = std::vector<uint8_t>;

// Both conversions copy by range, so zero bytes inside the data survive.
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string FromBytes(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds the short text form: tag, one length byte, characters; "abc" becomes 06 03 61 62 63. The
// cast keeps the low eight bits of the size, so s must have at most 255 bytes: 256 would give a
// length byte of 0.
Bytes ShortString(const std::string& s) {
    Bytes out{vaString, static_cast<uint8_t>(s.size())};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// Returns all the bytes that put causes to be written. The writer lives in an inner block and is
// flushed there, so nothing is still held in its buffer when DataString is read.
Bytes Written(const std::function<void(TVirtualWriter&)>& put) {
    TStringStream stream;
    {
        TBinaryWriter writer(stream);
        put(writer);
        writer.Flush();
    }
    return ToBytes(stream.DataString());
}

std::string Hex(const Bytes& b) {
    std::string out;
    // Room for two digits, the space and the terminating zero, exactly.
    char buf[4];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        out += buf;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Encoding

struct EncodingCase {
    const char* what;
    std::function<void(TVirtualWriter&)> put;
    // The complete output, not a prefix: a stray byte after the value fails the case too.
    Bytes expected;
};

TEST(BinaryWriter, WritesTheTaggedEncoding) {
    // 255 is the largest length that one byte can hold, so these two strings stand on either side
    // of the change from tag 06 to tag 0C with its four-byte length.
    const std::string a255(255, 'a'), a256(256, 'a');
    // Integers take the narrowest of one, two or four bytes that holds them, low byte first, and
    // the cases sit on both sides of each limit: -129 is 0xFF7F in 16 bits, hence 03 7F FF. Text
    // outside ASCII gets tag 14 even when short, and its length counts bytes, not characters: one
    // e-acute has length 2. A block is raw, with neither tag nor length.
    const EncodingCase cases[] = {
        {"int 0", [](auto& w) { w.PutInteger(0); }, {0x02, 0x00}},
        {"int 127", [](auto& w) { w.PutInteger(127); }, {0x02, 0x7F}},
        {"int -128", [](auto& w) { w.PutInteger(-128); }, {0x02, 0x80}},
        {"int 128", [](auto& w) { w.PutInteger(128); }, {0x03, 0x80, 0x00}},
        {"int -129", [](auto& w) { w.PutInteger(-129); }, {0x03, 0x7F, 0xFF}},
        {"int 32767", [](auto& w) { w.PutInteger(32767); }, {0x03, 0xFF, 0x7F}},
        {"int -32768", [](auto& w) { w.PutInteger(-32768); }, {0x03, 0x00, 0x80}},
        {"int 32768", [](auto& w) { w.PutInteger(32768); }, {0x04, 0x00, 0x80, 0x00, 0x00}},
        {"int -32769", [](auto& w) { w.PutInteger(-32769); }, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}},
        {"int min", [](auto& w) { w.PutInteger(INT32_MIN); }, {0x04, 0x00, 0x00, 0x00, 0x80}},
        {"true", [](auto& w) { w.PutBoolean(true); }, {0x09}},
        {"false", [](auto& w) { w.PutBoolean(false); }, {0x08}},
        {"list start", [](auto& w) { w.PutListStart(); }, {0x01}},
        {"list end", [](auto& w) { w.PutListEnd(); }, {0x00}},
        {"block", [](auto& w) { w.PutBlock("ab", 2); }, {0x61, 0x62}},
        {"TSingleList", [](auto& w) { w.PutText("TSingleList"); }, ShortString("TSingleList")},
        {"empty text", [](auto& w) { w.PutText(""); }, {0x06, 0x00}},
        {"255 chars", [&](auto& w) { w.PutText(a255); }, Concat({{0x06, 0xFF}, ToBytes(a255)})},
        {"256 chars", [&](auto& w) { w.PutText(a256); }, Concat({{0x0C, 0x00, 0x01, 0x00, 0x00}, ToBytes(a256)})},
        {"non-ASCII", [](auto& w) { w.PutText("\xC3\xA9"); }, {0x14, 0x02, 0x00, 0x00, 0x00, 0xC3, 0xA9}},
        // 1 = 1.0b x 2^0: integer bit alone, exponent 16383 = 0x3FFF.
        {"float 1", [](auto& w) { w.PutFloat(1.0L); }, {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        // -3 = -1.1b x 2^1: significand C000..., exponent 0x4000 with the sign bit.
        {"float -3", [](auto& w) { w.PutFloat(-3.0L); }, {0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0xC0}},
    };
    // Compared as hex text so that a failure prints readable bytes.
    for (const auto& c : cases) EXPECT_EQ(Hex(Written(c.put)), Hex(c.expected)) << c.what;
}

TEST(BinaryWriter, RefusesTextThatIsNotUtf8BeforeWritingIt) {
    // EXPECT_THROW catches the exception inside the callback, so Written goes on to flush. The
    // integer put first must be all that arrives: a tag or length written ahead of the UTF-8 check
    // would show up after 02 01.
    const Bytes bytes = Written([](auto& w) {
        w.PutInteger(1);
        EXPECT_THROW(w.PutText("caf\xE9"), EFilerException);
    });
    EXPECT_EQ(Hex(bytes), Hex({0x02, 0x01}));
}

TEST(BinaryWriter, LargeBlocksPassTheBufferInOrder) {
    std::string big(40000, '\0');
    // The pattern repeats after 256 bytes, since 7 is odd, so lost, doubled or swapped pieces show
    // unless they shift the data by a multiple of 256. A constant fill would hide them.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    // The small values around the block catch a block that overtakes bytes still waiting in the
    // buffer, or a later value that lands before it.
    const Bytes bytes = Written([&](auto& w) {
        w.PutInteger(5);
        w.PutBlock(big.data(), big.size());
        w.PutBoolean(true);
    });
    EXPECT_EQ(FromBytes(bytes), std::string("\x02\x05", 2) + big + "\x09");
}

// ---------------------------------------------------------------------------------------------
// Decoding

template <class F>
auto ReadFrom(const Bytes& bytes, F get) {
    // Stream and reader are locals that end with the call, so get must return a plain value and no
    // pointer or reference into either.
    TStringStream stream(FromBytes(bytes));
    TBinaryReader reader(stream);
    return get(reader);
}

TEST(BinaryReader, ReadsIntegersWithSignExtension) {
    // Narrow values must be widened with their sign: FE FF is 0xFFFE, which has to become -2 and
    // not 65534. The last case has four different bytes, so a wrong byte order cannot pass.
    const struct {
        Bytes bytes;
        int32_t value;
    } cases[] = {
        {{0x02, 0xFF}, -1},
        {{0x02, 0x7F}, 127},
        {{0x03, 0xFE, 0xFF}, -2},
        {{0x03, 0x00, 0x80}, -32768},
        {{0x04, 0xFF, 0x7F, 0xFF, 0xFF}, -32769},
        {{0x04, 0x78, 0x56, 0x34, 0x12}, 0x12345678},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadFrom(c.bytes, [](auto& r) { return r.GetInteger(); }), c.value);
}

TEST(BinaryReader, ReadsTextOfEveryStringKind) {
    // The length of wide text counts 16-bit units: 4 units are 8 bytes here and give three
    // characters, as the last two form one surrogate pair. Short text that is not valid UTF-8
    // falls back to the code page, while the same fault under tag 14 is an error, as the malformed
    // cases show.
    const struct {
        const char* what;
        Bytes bytes;
        std::string text;
    } cases[] = {
        {"short", ShortString("abc"), "abc"},
        {"long", {0x0C, 0x02, 0, 0, 0, 'h', 'i'}, "hi"},
        {"short, UTF-8 bytes", {0x06, 0x02, 0xC3, 0xA9}, "\xC3\xA9"},
        // 0xE9 alone is not UTF-8: it is Windows-1252 for e-acute; 0x80 is the euro sign.
        {"short, code page", {0x06, 0x02, 0xE9, 0x80}, "\xC3\xA9\xE2\x82\xAC"},
        {"utf8", {0x14, 0x03, 0, 0, 0, 0xE2, 0x82, 0xAC}, "\xE2\x82\xAC"},
        // U+00E9, U+20AC, and U+1F600 as the pair D83D DE00.
        {"wide", {0x12, 0x04, 0, 0, 0, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE},
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"empty wide", {0x12, 0, 0, 0, 0}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadFrom(c.bytes, [](auto& r) { return r.GetText(); }), c.text) << c.what;
}

TEST(BinaryReader, RefusesMalformedValues) {
    // The lengths are chosen for the arithmetic on them. FF FF FF FF is -1, and 0x40000000 wide
    // units are 0x80000000 bytes, which no longer fits a signed 32-bit integer, so the bounds
    // check must survive the doubling. C0 AF is a two-byte spelling of '/', which UTF-8 forbids
    // because one byte is enough.
    const struct {
        const char* what;
        Bytes bytes;
        std::function<void(TVirtualReader&)> get;
        const char* messagePart;
    } cases[] = {
        {"integer of a string", ShortString("a"), [](auto& r) { r.GetInteger(); }, "expected an integer"},
        {"text of an integer", {0x02, 0x01}, [](auto& r) { r.GetText(); }, "expected a string"},
        {"float of a string", ShortString("a"), [](auto& r) { r.GetFloat(); }, "expected a number"},
        {"list start of list end", {0x00}, [](auto& r) { r.GetListStart(); }, "expected a list start"},
        {"list end of list start", {0x01}, [](auto& r) { r.GetListEnd(); }, "expected a list end"},
        {"short string past the end", {0x06, 0x05, 'a'}, [](auto& r) { r.GetText(); }, "past the end"},
        {"huge long string", {0x0C, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, [](auto& r) { r.GetText(); }, "past the end"},
        {"negative length", {0x0C, 0xFF, 0xFF, 0xFF, 0xFF}, [](auto& r) { r.GetText(); }, "Invalid text length"},
        {"wide past the end", {0x12, 0x00, 0x00, 0x00, 0x40, 'a', 0}, [](auto& r) { r.GetText(); }, "past the end"},
        {"lone high surrogate", {0x12, 0x01, 0, 0, 0, 0x3D, 0xD8}, [](auto& r) { r.GetText(); }, "surrogate"},
        {"lone low surrogate", {0x12, 0x01, 0, 0, 0, 0x00, 0xDE}, [](auto& r) { r.GetText(); }, "surrogate"},
        {"bad UTF-8", {0x14, 0x01, 0, 0, 0, 0xE9}, [](auto& r) { r.GetText(); }, "UTF-8"},
        {"overlong UTF-8", {0x14, 0x02, 0, 0, 0, 0xC0, 0xAF}, [](auto& r) { r.GetText(); }, "UTF-8"},
        {"truncated integer", {0x04, 0x01, 0x02}, [](auto& r) { r.GetInteger(); }, "end of archive"},
        {"truncated float", {0x05, 0x01}, [](auto& r) { r.GetFloat(); }, "end of archive"},
        {"peek at the end", {}, [](auto& r) { r.PeekTag(); }, "end of archive"},
        {"list end at the end", {}, [](auto& r) { r.AtListEnd(); }, "end of archive"},
        {"block past the end", {1, 2}, [](auto& r) { char b[3]; r.GetBlock(b, 3); }, "end of archive"},
    };
    for (const auto& c : cases) {
        try {
            ReadFrom(c.bytes, [&](auto& r) {
                c.get(r);
                return 0;
            });
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const Exception& e) {
            // Matching part of the message proves that the intended check refused the input, not
            // another one that happened to fail first.
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(BinaryReader, BooleansPeekAndListEnd) {
    // The 02 is peeked twice and then taken as a false boolean. Its would-be payload 00 stays
    // behind and serves as the list end that AtListEnd sees without consuming; GetListEnd removes
    // it, and 01 00 remains as an empty list.
    ReadFrom(Bytes{0x09, 0x08, 0x02, 0x00, 0x01, 0x00}, [](auto& r) {
        EXPECT_TRUE(r.GetBoolean());
        EXPECT_FALSE(r.GetBoolean());
        EXPECT_EQ(r.PeekTag(), vaInt8);
        EXPECT_EQ(r.PeekTag(), vaInt8);  // peeking consumes nothing
        EXPECT_FALSE(r.GetBoolean());    // any tag but 9 is false, and only the tag is consumed
        EXPECT_TRUE(r.AtListEnd());
        r.GetListEnd();
        EXPECT_FALSE(r.AtListEnd());
        r.GetListStart();
        r.GetListEnd();
        return 0;
    });
}

TEST(BinaryReader, FloatAcceptsIntegerValues) {
    // Integer tags are accepted where a float is asked for, sign included: F9 is 249 - 256 = -7.
    // In the 64-bit case the 1 is the sixth payload byte, so it weighs 2^(5 x 8) = 2^40.
    const struct {
        Bytes bytes;
        long double value;
    } cases[] = {
        {{0x02, 0xF9}, -7.0L},
        {{0x04, 0x00, 0x00, 0x01, 0x00}, 65536.0L},
        // vaInt64: 2^40.
        {{0x13, 0, 0, 0, 0, 0, 0x01, 0, 0}, 1099511627776.0L},
        {{0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40}, 3.0L},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadFrom(c.bytes, [](auto& r) { return r.GetFloat(); }), c.value);
}

TEST(BinaryReader, GivesBackReadAheadSoTheStreamStandsAfterTheValues) {
    // The explicit length covers the four coded bytes and "rest". One integer takes 2 of the 8
    // bytes, which leaves 6.
    TStringStream stream(std::string("\x02\x07\x02\x08rest", 8));
    {
        TBinaryReader reader(stream);
        EXPECT_EQ(reader.GetInteger(), 7);
        EXPECT_EQ(reader.BytesLeft(), 6);
    }
    // Checked after the reader is gone, because its destruction moves the stream back over what
    // was buffered but not consumed. Code that goes on reading from the same stream depends on
    // this.
    EXPECT_EQ(stream.Position(), 2);
}

// ---------------------------------------------------------------------------------------------
// 80-bit extended values

Bytes Extended(long double v) {
    // Eight significand bytes and two for sign and exponent; EncodeExtended fills all ten.
    Bytes out(10);
    EncodeExtended(v, out.data());
    return out;
}

// Significand (little-endian, 8 bytes) then sign and exponent, from the format's definition.
Bytes ExtendedBits(uint64_t significand, uint16_t signAndExponent) {
    // Shifts give the low byte first whatever the host's byte order. The leading 1 of a normal
    // number is stored, not implied, so it must be part of the significand passed in: 1.0 is
    // 0x8000000000000000 with 0x3FFF.
    Bytes out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(significand >> (8 * i)));
    out.push_back(static_cast<uint8_t>(signAndExponent));
    out.push_back(static_cast<uint8_t>(signAndExponent >> 8));
    return out;
}

TEST(ExtendedFloat, EncodesKnownBitPatterns) {
    // Normal values follow exponent = 16383 + power of two. Ten is 1.25 x 2^3: 1.25 is 1.01b,
    // giving A000..., and 16383 + 3 is 0x4002.
    const struct {
        const char* what;
        long double value;
        Bytes bits;
    } cases[] = {
        {"zero", 0.0L, ExtendedBits(0, 0)},
        {"negative zero", -0.0L, ExtendedBits(0, 0x8000)},
        {"one half", 0.5L, ExtendedBits(0x8000000000000000, 0x3FFE)},
        {"ten", 10.0L, ExtendedBits(0xA000000000000000, 0x4002)},
        {"infinity", INFINITY, ExtendedBits(0x8000000000000000, 0x7FFF)},
        {"-infinity", -INFINITY, ExtendedBits(0x8000000000000000, 0xFFFF)},
        {"NaN", NAN, ExtendedBits(0xC000000000000000, 0x7FFF)},
        // The smallest double subnormal, 2^-1074, is a normal extended: exponent 16383 - 1074.
        {"double subnormal", std::numeric_limits<double>::denorm_min(), ExtendedBits(0x8000000000000000, 15309)},
        // The largest double, (2 - 2^-52) x 2^1023: 53 ones then 11 zeros.
        {"double max", DBL_MAX, ExtendedBits(0xFFFFFFFFFFFFF800, 1023 + 16383)},
        {"-double max", -DBL_MAX, ExtendedBits(0xFFFFFFFFFFFFF800, 0x8000 | (1023 + 16383))},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(Extended(c.value)), Hex(c.bits)) << c.what;
}

TEST(ExtendedFloat, DecodesKnownBitPatterns) {
    EXPECT_EQ(DecodeExtended(ExtendedBits(0x8000000000000000, 0x3FFF).data()), 1.0L);
    EXPECT_EQ(DecodeExtended(ExtendedBits(0xC000000000000000, 0xC000).data()), -3.0L);
    EXPECT_EQ(DecodeExtended(ExtendedBits(0x8000000000000000, 15309).data()),
              static_cast<long double>(std::numeric_limits<double>::denorm_min()));
    EXPECT_TRUE(std::isinf(DecodeExtended(ExtendedBits(0x8000000000000000, 0x7FFF).data())));
    // An exponent of all ones with fraction bits set is a NaN, and the top bit of 0xFFFF makes it
    // negative. NaN equals nothing, itself included, so class and sign are tested separately.
    const long double nan = DecodeExtended(ExtendedBits(0xC000000000000001, 0xFFFF).data());
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_TRUE(std::signbit(nan));
    const long double negativeZero = DecodeExtended(ExtendedBits(0, 0x8000).data());
    // This comparison holds for positive zero as well; the signbit check after it tells the two
    // apart.
    EXPECT_EQ(negativeZero, 0.0L);
    EXPECT_TRUE(std::signbit(negativeZero));
}

#if LDBL_MANT_DIG == 64
// Where long double is the x87 format, every finite value round-trips bit for bit, subnormals and
// the extremes included, and the encoding equals the machine's own representation.
TEST(ExtendedFloat, MatchesTheMachineFormatAndRoundTripsExactly) {
    const long double values[] = {
        1.0L,
        -2.5L,
        3.14159265358979323846264338327950288L,
        1e4000L,
        -1e-4000L,
        std::numeric_limits<long double>::max(),
        std::numeric_limits<long double>::lowest(),
        std::numeric_limits<long double>::min(),         // 2^-16382, smallest normal
        std::numeric_limits<long double>::denorm_min(),  // 2^-16445, smallest subnormal
        std::numeric_limits<long double>::min() / 3,     // a subnormal with many bits
        1.0L + std::numeric_limits<long double>::epsilon(),
    };
    for (long double v : values) {
        // A long double usually takes more than ten bytes in memory. The rest is padding with no
        // defined content, so only the first ten are compared.
        uint8_t machine[sizeof(long double)];
        std::memcpy(machine, &v, sizeof v);
        EXPECT_EQ(Hex(Extended(v)), Hex(Bytes(machine, machine + 10))) << static_cast<double>(v);
        EXPECT_EQ(DecodeExtended(Extended(v).data()), v) << static_cast<double>(v);
    }
    // Exponent 0 with the integer bit set (a pseudo-denormal) means the smallest normal.
    EXPECT_EQ(DecodeExtended(ExtendedBits(0x8000000000000000, 0).data()), std::numeric_limits<long double>::min());
    // Exponent 0 keeps the scale of exponent 1, so the lowest significand bit weighs 2^(-16382 -
    // 63) = 2^-16445.
    EXPECT_EQ(Hex(Extended(std::numeric_limits<long double>::denorm_min())), Hex(ExtendedBits(1, 0)));
}
#endif

TEST(ExtendedFloat, RoundTripsThroughWriterAndReader) {
    const long double values[] = {0.0L, -0.0L, 1e-300L, -1e300L, INFINITY, -INFINITY, NAN,
                                  std::numeric_limits<double>::denorm_min(), 123456789.125L};
    TStringStream stream;
    {
        // There is no Flush here, unlike in Written: the size check below relies on the writer
        // delivering its buffer when it is destroyed.
        TBinaryWriter writer(stream);
        for (long double v : values) writer.PutFloat(v);
    }
    // Each float is one tag byte and ten value bytes, so the nine values take 99 bytes.
    EXPECT_EQ(stream.Size(), 11 * static_cast<int64_t>(std::size(values)));
    // Writing leaves the stream at its end, so it has to be rewound before the reader starts.
    stream.SetPosition(0);
    TBinaryReader reader(stream);
    for (long double v : values) {
        const long double back = reader.GetFloat();
        if (std::isnan(v)) {
            EXPECT_TRUE(std::isnan(back));
        } else {
            EXPECT_EQ(back, v);
            // Needed for -0.0, which compares equal to 0.0 and would pass the line above with its
            // sign lost.
            EXPECT_EQ(std::signbit(back), std::signbit(v)) << static_cast<double>(v);
        }
    }
}

}  // namespace
}  // namespace tovaro

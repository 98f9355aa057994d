/*
 * Checks text for ASCII or well-formed UTF-8 and converts Windows-1252 and little-endian UTF-16
 * into UTF-8. Both converters reduce their input to code points and pass each to one shared
 * encoder. Windows-1252 input always converts, whereas an unpaired UTF-16 surrogate raises
 * EConvertError and no partial result is returned.
 */
#include <tovaro/base/TextEncoding.h>

#include <tovaro/base/Exceptions.h>

namespace tovaro {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr char16_t cWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

bool IsValidUtf8(std::string_view text) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        // The second byte's range rules out overlong forms, surrogates and code points past
        // U+10FFFF in one test.
        unsigned char low = 0x80, high = 0xBF;
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII. They
        // fall through to the rejection below, as do stray continuation bytes and leads above
        // 0xF4.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // Catches a sequence cut off by the end of the text before its later bytes are read.
        if (n - i < length) return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high) return false;
        for (size_t k = 2; k < length; ++k)
            if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return false;
        i += length;
    }
    return true;
}

// The lead byte carries the length and the top bits, and each following byte carries six more.
// U+20AC becomes E2 82 AC. The value is not checked here, so callers must pass a valid code point.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (c >= 0x80 && c < 0xA0) AppendUtf8(out, cWindows1252High[c - 0x80]);
        else AppendUtf8(out, c);
    }
    return out;
}

std::string Utf16LeToUtf8(const uint8_t* bytes, size_t unitCount) {
    std::string out;
    out.reserve(unitCount * 2);
    // The low byte comes first, so the bytes AC 20 give 0x20AC. unitCount counts 16-bit units, not
    // bytes.
    auto unit = [bytes](size_t k) -> char32_t { return bytes[2 * k] | (bytes[2 * k + 1] << 8); };
    for (size_t k = 0; k < unitCount; ++k) {
        char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // At the end of the input, 0 stands in for the absent unit and fails the range test,
            // so a cut-off pair throws too.
            const char32_t next = k + 1 < unitCount ? unit(k + 1) : 0;
            if (next < 0xDC00 || next > 0xDFFF)
                throw EConvertError("Invalid UTF-16 text: high surrogate without its pair at unit " +
                                    std::to_string(k));
            // Each half supplies ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra increment then skips the low half.
            u = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
            ++k;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            throw EConvertError("Invalid UTF-16 text: low surrogate without its pair at unit " +
                                std::to_string(k));
        }
        AppendUtf8(out, u);
    }
    return out;
}

}  // namespace tovaro

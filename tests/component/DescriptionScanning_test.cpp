// The lexer's scanners that look at sixteen bytes at a time answer exactly as their plain forms,
// which look at one byte at a time: every byte value at every position of runs around one and two
// blocks long, from several starting positions, and random texts. The texts lie in buffers of
// their exact size, so that a look past the end is caught by the address sanitizer.
#include <tovaro/component/DescriptionScanning.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tovaro::description {
namespace {

// A text in a heap block of exactly its size.
class TExactText {
public:
    explicit TExactText(const std::string& text) : mSize(text.size()), mBytes(new char[text.size() ? text.size() : 1]) {
        text.copy(mBytes.get(), text.size());
    }
    std::string_view View() const { return {mBytes.get(), mSize}; }

private:
    std::size_t mSize;
    std::unique_ptr<char[]> mBytes;
};

std::string Printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) out += c;
        else out += "\\x" + std::string(1, "0123456789abcdef"[u >> 4]) + "0123456789abcdef"[u & 15];
    }
    return out;
}

// The fast and the plain form of each scanner on one text from one position; a failure names the
// text, the position and the scanner.
void ExpectScannersAgree(const std::string& text, std::size_t pos) {
    const TExactText exact(text);
    const std::string_view view = exact.View();
    const auto where = [&] {
        return testing::Message() << "\"" << Printable(text) << "\" (" << text.size() << " bytes) from " << pos;
    };
    const std::size_t fastSpace = SpaceRun(view, pos), plainSpace = PlainSpaceRun(view, pos);
    if (fastSpace != plainSpace) ADD_FAILURE() << "SpaceRun " << fastSpace << ", plain " << plainSpace << " for " << where();
    const std::size_t fastIdent = IdentRun(view, pos), plainIdent = PlainIdentRun(view, pos);
    if (fastIdent != plainIdent) ADD_FAILURE() << "IdentRun " << fastIdent << ", plain " << plainIdent << " for " << where();

    const std::size_t room = (text.size() - pos) / 2;
    std::vector<char> fast(room + 1, '\x5A'), plain(room + 1, '\x5A');
    std::size_t fastCount = 1, plainCount = 1;  // bytes already there are kept
    const std::size_t fastHex = HexPairRun(view, pos, fast.data(), fastCount);
    const std::size_t plainHex = PlainHexPairRun(view, pos, plain.data(), plainCount);
    if (fastHex != plainHex || fastCount != plainCount || fast != plain)
        ADD_FAILURE() << "HexPairRun " << fastHex << " (" << fastCount << " bytes), plain " << plainHex << " ("
                      << plainCount << " bytes)" << (fast != plain ? ", other bytes" : "") << " for " << where();
}

// A run of length characters taken in turn from alphabet.
std::string Repeated(std::string_view alphabet, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[i % alphabet.size()];
    return text;
}

// Runs each scanner takes whole, with every byte value put at every position in turn.
TEST(DescriptionScanning, EveryByteAtEveryPositionOfABlock) {
    const std::string_view runs[] = {
        " ",
        "aZ_9zA0mM",
        "0123456789abcdefABCDEF",
    };
    for (std::string_view alphabet : runs) {
        for (std::size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 40u}) {
            const std::string base = Repeated(alphabet, length);
            for (std::size_t at = 0; at < length; ++at) {
                for (int byte = 0; byte < 256; ++byte) {
                    std::string text = base;
                    text[at] = static_cast<char>(byte);
                    for (std::size_t pos : {0u, 1u, 2u}) {
                        ExpectScannersAgree(text, pos);
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

// What the runs must come to on their own: the plain forms are no fault's copy of the fast ones.
TEST(DescriptionScanning, RunsEndAtTheFirstByteOutsideThem) {
    const std::string name = std::string(16, 'a') + "[" + std::string(15, 'b') + "{";
    EXPECT_EQ(IdentRun(name, 0), 16u);
    EXPECT_EQ(IdentRun(name, 17), 32u);
    EXPECT_EQ(IdentRun(std::string(32, '_'), 0), 32u);
    EXPECT_EQ(IdentRun("Az09_@`", 0), 5u);
    EXPECT_EQ(SpaceRun(std::string(20, ' ') + "\t", 0), 20u);
    EXPECT_EQ(SpaceRun("", 0), 0u);

    const std::string hex = "0123456789abcdefABCDEF0123456789g0";
    char out[17] = {};
    std::size_t count = 0;
    EXPECT_EQ(HexPairRun(hex, 0, out, count), 32u);
    ASSERT_EQ(count, 16u);
    EXPECT_EQ(std::string(out, 16), std::string("\x01\x23\x45\x67\x89\xab\xcd\xef\xAB\xCD\xEF\x01\x23\x45\x67\x89", 16));
    count = 0;
    EXPECT_EQ(HexPairRun(std::string(15, '0') + "G" + std::string(16, '0'), 0, out, count), 14u);
    EXPECT_EQ(count, 7u);
    count = 0;
    EXPECT_EQ(HexPairRun(std::string(17, 'f'), 0, out, count), 16u) << "an odd digit at the end is no pair";
    EXPECT_EQ(count, 8u);
}

// Random texts of the characters a description is made of, and a few others, of lengths around
// one, two and three blocks, from every starting position.
TEST(DescriptionScanning, RandomTexts) {
    const std::string alphabet = "      aAzZ_09fFgG@[`{/:.-\t\n\r\x7f\x80\xff";
    std::mt19937 random(4711);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = random() % 52;
        // Mostly one kind of run with strangers among it, as in a description.
        const std::size_t kind = random() % 3;
        const std::string_view runs[] = {" ", "aZ_9zA0mM", "0123456789abcdefABCDEF"};
        std::string text = Repeated(runs[kind], length);
        for (char& c : text)
            if (random() % 12 == 0) c = alphabet[random() % alphabet.size()];
        for (std::size_t pos = 0; pos <= length; ++pos) {
            ExpectScannersAgree(text, pos);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace tovaro::description

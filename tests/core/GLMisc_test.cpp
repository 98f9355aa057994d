/*
 * Checks rounding up to a power of two, a byte table of square roots and the reading and writing
 * of whole files. The first two need no preparation. The file tests share a fixture that makes a
 * directory before each test and deletes it with its contents afterwards.
 */
#include <tovaro/core/GLMisc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include <tovaro/base/Exceptions.h>

namespace tovaro {
namespace {

TEST(NextPowerOfTwo, RoundsUpToPowersOfTwo) {
    struct Case { int32_t n, expected; };
    // Zero and negative input give 1 and exact powers stay as they are; 1 << 30 is the largest
    // power an int32_t can hold.
    const Case cases[] = {{-7, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {255, 256}, {256, 256},
                          {257, 512}, {(1 << 30) - 1, 1 << 30}, {1 << 30, 1 << 30}};
    for (const Case& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << "n = " << c.n;
}

TEST(NextPowerOfTwo, RefusesValuesWithoutAnInt32Answer) {
    // Doubling past 2^30 would overflow and never terminate.
    EXPECT_THROW(NextPowerOfTwo((1 << 30) + 1), EAssertionFailed);
}

TEST(SqrtByteTable, HoldsTruncatedScaledRoots) {
    const uint8_t* t = SqrtByteTable();
    // sqrt(1/255)*255 = sqrt(255) = 15.97; sqrt(64/255)*255 = sqrt(16320) = 127.75.
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 15);
    EXPECT_EQ(t[64], 127);
    EXPECT_EQ(t[255], 255);
    // sqrt(4*255) = 31.94
    EXPECT_EQ(t[4], 31);
    EXPECT_EQ(SqrtByteTable(), t);
}

class FileHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // directory.
        mDir = std::filesystem::temp_directory_path() /
               ("tovaro_glmisc_" + std::to_string(::getpid()));
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }
    std::string PathOf(const char* name) const { return (mDir / name).string(); }
    std::filesystem::path mDir;
};

TEST_F(FileHelpers, RoundTripsBinaryContentAndTruncates) {
    const std::string path = PathOf("data.bin");
    // The explicit length keeps the embedded zero byte, at which a plain C string would end.
    const std::string bytes("a\0b\xff\n", 5);
    // Without truncation the 5-byte write would leave 95 of these bytes behind it.
    WriteStringToFile(path, std::string(100, 'x'));
    WriteStringToFile(path, bytes);
    EXPECT_EQ(ReadStringFromFile(path), bytes);
    EXPECT_EQ(FileSizeOf(path), 5);
}

TEST_F(FileHelpers, MissingFileReadsEmptyWithSizeZero) {
    EXPECT_EQ(ReadStringFromFile(PathOf("nothing")), "");
    EXPECT_EQ(FileSizeOf(PathOf("nothing")), 0);
}

TEST_F(FileHelpers, UnreadableOrUnwritablePathsRaise) {
    // A directory exists but cannot be read as a file, so it raises, unlike a missing path.
    EXPECT_THROW(ReadStringFromFile(mDir.string()), EStreamError);
    EXPECT_THROW(WriteStringToFile(PathOf("no/such/dir/file"), "x"), EStreamError);
}

}  // namespace
}  // namespace tovaro

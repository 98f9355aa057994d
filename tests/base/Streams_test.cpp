/*
 * Checks the stream classes in memory and on real files. A parameterised fixture gets an empty
 * stream from a factory and puts memory, string and file streams through the same read, write,
 * seek, resize and copy cases; plain tests then cover what is particular to one kind, such as
 * loading, open modes and sharing. Tests that touch the disk work in a temporary directory that
 * must outlive the streams opened in it. File contents are prepared and verified through the
 * standard library, independently of the classes under test.
 */
#include <tovaro/base/Streams.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace tovaro {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        // The process id keeps test programs running side by side apart, and the counter separates
        // directories made within one process.
        mPath = fs::temp_directory_path() /
                ("tovaro_streams_" + std::to_string(::getpid()) + "_" + std::to_string(sCounter++));
        fs::create_directories(mPath);
    }
    ~TempDir() {
        // With an error code, remove_all reports file system errors there instead of throwing; an
        // exception leaving a destructor would end the whole test run.
        std::error_code ignored;
        fs::remove_all(mPath, ignored);
    }
    // Only builds the path; the file itself is not created, which the tests for missing files rely
    // on.
    std::string File(const std::string& name) const { return (mPath / name).string(); }

private:
    static inline int sCounter = 0;
    fs::path mPath;
};

std::string ReadWholeFile(const std::string& name) {
    // A file that cannot be opened reads as an empty string, so comparing it with non-empty text
    // fails the test without an exception.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

// The same contract holds for every stream kind; each case runs on all three.
struct StreamKind {
    const char* name;
    // Receives the fixture's directory so that a file stream has somewhere to live; the in-memory
    // kinds ignore it.
    std::function<std::unique_ptr<TStream>(const TempDir&)> make;
};

class StreamContract : public ::testing::TestWithParam<StreamKind> {
protected:
    // Must stay declared before the stream: members are built in order and destroyed in reverse,
    // so the directory exists when the factory runs and the stream is gone before the directory is
    // removed.
    TempDir dir;
    std::unique_ptr<TStream> stream = GetParam().make(dir);
};

TEST_P(StreamContract, WriteSeekReadKeepsBytesAndPosition) {
    EXPECT_EQ(stream->Size(), 0);
    EXPECT_EQ(stream->Write("abcdef", 6), 6);
    EXPECT_EQ(stream->Position(), 6);
    EXPECT_EQ(stream->Size(), 6);
    EXPECT_EQ(stream->Seek(-4, soCurrent), 2);
    char buf[8] = {};
    EXPECT_EQ(stream->Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "cde");
    // 6 - 1 = 5, which is also where the read stopped. The two bytes written next replace the f
    // and add one more, giving size 7.
    EXPECT_EQ(stream->Seek(-1, soEnd), 5);
    // Overwriting inside and past the end extends the stream.
    EXPECT_EQ(stream->Write("XY", 2), 2);
    EXPECT_EQ(stream->Size(), 7);
    stream->SetPosition(0);
    char all[7];
    stream->ReadBuffer(all, 7);
    EXPECT_EQ(std::string(all, 7), "abcdeXY");
}

TEST_P(StreamContract, ReadAtEndReturnsWhatIsThere) {
    stream->WriteBuffer("xyz", 3);
    stream->SetPosition(1);
    char buf[10];
    // Read reports a short count, here the 2 bytes after position 1, where ReadBuffer raises an
    // error. At the end, or for a negative count, it returns 0.
    EXPECT_EQ(stream->Read(buf, 10), 2);
    EXPECT_EQ(stream->Read(buf, 10), 0);
    EXPECT_EQ(stream->Read(buf, -1), 0);
}

TEST_P(StreamContract, ShortReadBufferRaisesReadError) {
    stream->WriteBuffer("xyz", 3);
    stream->SetPosition(1);
    char buf[10];
    try {
        stream->ReadBuffer(buf, 5);
        FAIL() << "expected EReadError";
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("Stream read error"), std::string::npos) << e.what();
    }
}

TEST_P(StreamContract, SeekBeforeStartRaisesAndKeepsPosition) {
    stream->WriteBuffer("abc", 3);
    // 3 - 4 would be -1. The refused seeks must leave the position at 3.
    EXPECT_THROW(stream->Seek(-4, soCurrent), EStreamError);
    EXPECT_THROW(stream->Seek(-1, soBeginning), EStreamError);
    EXPECT_EQ(stream->Position(), 3);
}

TEST_P(StreamContract, WritePastEndFillsGapWithZeros) {
    stream->WriteBuffer("a", 1);
    stream->SetPosition(4);
    stream->WriteBuffer("b", 1);
    EXPECT_EQ(stream->Size(), 5);
    stream->SetPosition(0);
    char buf[5];
    stream->ReadBuffer(buf, 5);
    // The explicit length is needed because a string built from the literal alone would stop at
    // its first zero byte.
    EXPECT_EQ(std::string(buf, 5), std::string("a\0\0\0b", 5));
}

TEST_P(StreamContract, SetSizeTruncatesAndClampsPosition) {
    stream->WriteBuffer("abcdef", 6);
    stream->SetSize(2);
    EXPECT_EQ(stream->Size(), 2);
    // The position was 6, beyond the new end, so it is pulled back to 2.
    EXPECT_EQ(stream->Position(), 2);
    EXPECT_THROW(stream->SetSize(-1), EStreamError);
}

TEST_P(StreamContract, CopyFromZeroCopiesTheWholeSource) {
    TStringStream source("hello");
    source.SetPosition(3);
    // A count of 0 ignores the source's position: all five bytes arrive although it stood at 3. A
    // non-zero count starts at the current position, so 2 bytes from position 1 are "el".
    EXPECT_EQ(stream->CopyFrom(source, 0), 5);
    source.SetPosition(1);
    EXPECT_EQ(stream->CopyFrom(source, 2), 2);
    stream->SetPosition(0);
    char buf[7];
    stream->ReadBuffer(buf, 7);
    EXPECT_EQ(std::string(buf, 7), "helloel");
    // The source stands at 3 with 2 bytes left, fewer than the 10 asked for.
    EXPECT_THROW(stream->CopyFrom(source, 10), EReadError);
}

// The last argument turns each kind's name into the test name's suffix, so names must be unique
// and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, StreamContract,
    ::testing::Values(StreamKind{"Memory", [](const TempDir&) { return std::make_unique<TMemoryStream>(); }},
                      StreamKind{"String", [](const TempDir&) { return std::make_unique<TStringStream>(); }},
                      StreamKind{"File",
                                 [](const TempDir& d) {
                                     // The shared cases read back what they write, so this mode
                                     // has to allow reading as well.
                                     return std::make_unique<TFileStream>(d.File("contract.bin"), fmCreate);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringStream, StartsWithItsDataAndReportsWrites) {
    TStringStream s("abc");
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Position(), 0);
    // The stream starts at 0; without this seek the d would overwrite the a.
    s.Seek(0, soEnd);
    s.WriteBuffer("d", 1);
    EXPECT_EQ(s.DataString(), "abcd");
}

TEST(MemoryStream, SavesAndLoadsFilesWhole) {
    TempDir dir;
    TMemoryStream m;
    m.WriteBuffer("payload", 7);
    // The position is 7, at the end, yet the whole content must be saved.
    m.SaveToFile(dir.File("m.bin"));
    EXPECT_EQ(ReadWholeFile(dir.File("m.bin")), "payload");

    TMemoryStream back;
    // Longer than the 7 bytes loaded next, so any leftover would show in the size.
    back.WriteBuffer("old contents", 12);
    back.LoadFromFile(dir.File("m.bin"));
    EXPECT_EQ(back.Size(), 7);
    EXPECT_EQ(back.Position(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Memory()), 7), "payload");
}

TEST(MemoryStream, LoadsTheWholeSourceWhereverItIsPositioned) {
    struct Case {
        const char* name;
        std::string source;
        int64_t position;
    };
    const Case cases[] = {
        {"at the start", "0123456789", 0},
        {"in the middle", "0123456789", 4},
        {"at the end", "0123456789", 10},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringStream source(c.source);
        source.SetPosition(c.position);
        TMemoryStream m;
        m.WriteBuffer("old contents, longer than the source", 36);
        m.LoadFromStream(source);
        EXPECT_EQ(m.Size(), static_cast<int64_t>(c.source.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size())), c.source);
        EXPECT_EQ(m.Position(), 0);
        EXPECT_EQ(source.Position(), source.Size()) << "the source is read to its end";
    }
}

TEST(FileStream, CreateTruncatesAnExistingFile) {
    TempDir dir;
    WriteWholeFile(dir.File("f.bin"), "long old contents");
    {
        // The inner scope destroys the stream before the file is read back.
        TFileStream f(dir.File("f.bin"), fmCreate);
        EXPECT_EQ(f.Size(), 0);
        f.WriteBuffer("new", 3);
    }
    EXPECT_EQ(ReadWholeFile(dir.File("f.bin")), "new");
}

TEST(FileStream, OpenFailureNamesTheFileAndTheReason) {
    TempDir dir;
    const std::string missing = dir.File("missing.bin");
    try {
        TFileStream f(missing, fmOpenRead);
        FAIL() << "expected EFOpenError";
    } catch (const EFOpenError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("Cannot open file \"" + missing + "\""), std::string::npos) << message;
        EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    }
    try {
        // Creating a file does not create its missing parent directories.
        TFileStream f(dir.File("no/such/dir/x.bin"), fmCreate);
        FAIL() << "expected EFOpenError";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot create file"), std::string::npos) << e.what();
    }
}

TEST(FileStream, ReadOnlyStreamRefusesWrites) {
    TempDir dir;
    WriteWholeFile(dir.File("r.bin"), "abc");
    TFileStream f(dir.File("r.bin"), fmOpenRead);
    EXPECT_THROW(f.WriteBuffer("x", 1), EStreamError);
    EXPECT_EQ(ReadWholeFile(dir.File("r.bin")), "abc");
}

TEST(FileStream, ReaderDenyingWritesBlocksCreateWithoutTruncating) {
    TempDir dir;
    const std::string name = dir.File("shared.bin");
    WriteWholeFile(name, "kept");
    {
        TFileStream reader(name, fmOpenRead | fmShareDenyWrite);
        // Readers that deny writing do not exclude each other, only a writer.
        TFileStream secondReader(name, fmOpenRead | fmShareDenyWrite);
        // The conflict must be found before the file is truncated, or the failed create would
        // still wipe it. All these streams belong to one process, so the denial has to work
        // between separate opens there too.
        EXPECT_THROW(TFileStream(name, fmCreate), EFOpenError);
        EXPECT_EQ(ReadWholeFile(name), "kept");
    }
    // Once the readers are gone the file can be created again.
    TFileStream writer(name, fmCreate);
    EXPECT_EQ(writer.Size(), 0);
}

}  // namespace
}  // namespace tovaro

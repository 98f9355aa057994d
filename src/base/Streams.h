// Byte streams: the abstract TStream and its in-memory, string and file implementations.
//
// Archives, pictures and stored descriptions read and write through a TStream so that the same
// code serves files and memory. A stream is owned by whoever created it; readers and writers
// that work on a stream never own it. Positions and sizes are 64-bit byte offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tovaro/base/Classes.h>

namespace tovaro {

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
    TOVARO_CLASS(TStream)
public:
    // Reads up to count bytes and returns how many were read (0 at the end or for count <= 0).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes and returns how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position and returns the new one. A position before the start raises
    // EStreamError; one past the end is allowed (a later write fills the gap with zeros).
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t newSize) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }

    // All or nothing: a short read raises EReadError, a short write EStreamError.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source's current position; count 0 copies the whole of source from
    // its start, a negative count nothing. Returns the number of bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A growable block of bytes in memory.
class TMemoryStream : public TStream {
    TOVARO_CLASS(TMemoryStream)
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(mBytes.size()); }
    void SetSize(int64_t newSize) override;

    void Clear();
    uint8_t* Memory() { return mBytes.data(); }
    const uint8_t* Memory() const { return mBytes.data(); }
    // Replaces the contents with the whole of the stream or file and rewinds.
    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& fileName);
    // Writes the whole contents, whatever the position.
    void SaveToStream(TStream& dest) const;
    void SaveToFile(const std::string& fileName) const;

private:
    std::vector<uint8_t> mBytes;
    int64_t mPosition = 0;
};

// An in-memory stream over a std::string, for archives kept in strings.
class TStringStream : public TStream {
    TOVARO_CLASS(TStringStream)
public:
    explicit TStringStream(std::string data = {}) : mData(std::move(data)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(mData.size()); }
    void SetSize(int64_t newSize) override;

    const std::string& DataString() const { return mData; }

private:
    std::string mData;
    int64_t mPosition = 0;
};

// Open modes. One access mode, optionally or-ed with one sharing mode. Sharing is enforced with
// advisory locks (flock), so it holds between TFileStreams, not against every other program.
enum TFileMode : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    // Create, or truncate an existing file, for reading and writing; exclusive unless a sharing
    // mode says otherwise.
    fmCreate = 0xFF00,
};

// A stream on a file, opened by name in one of the fm... modes; the file is closed with the stream.
class TFileStream : public TStream {
    TOVARO_CLASS(TFileStream)
public:
    // Raises EFOpenError naming the file and the system's reason when it cannot be opened.
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t newSize) override;

    const std::string& FileName() const { return mFileName; }

private:
    std::string mFileName;
    int mHandle = -1;
};

}  // namespace tovaro

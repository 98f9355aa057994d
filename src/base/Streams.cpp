/*
 * Moves bytes between callers and a container in memory or a file descriptor, keeping one current
 * position per stream. The base class builds its whole-transfer and copy operations on the virtual
 * Read, Write and Seek, so a new kind of stream gets them by supplying those primitives. The two
 * in-memory streams share templates for their transfers and keep the position themselves, while
 * the file stream leaves it to the system. File sharing is settled once, in the constructor, and
 * lasts until the descriptor is closed. Failures surface as exceptions.
 */
#include <tovaro/base/Streams.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tovaro {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// The position a seek asks for, checked before any stream state changes.
int64_t SeekTarget(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin) {
    // With a size of 10, soEnd and -3 give 7, while soEnd and -11 throw. There is no upper limit
    // at the size, because a position past the end is allowed.
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position : size;
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        throw EStreamError("Invalid stream position: seek by " + std::to_string(offset) +
                           " from " + std::to_string(base));
    return target;
}

// Shared by the memory and string streams, which differ only in their byte container.
template <class Bytes>
int64_t ReadBytes(const Bytes& bytes, int64_t& position, void* buffer, int64_t count) {
    // A seek or a resize can leave the position at or beyond the end, so that case returns 0
    // before size - position is used as a length.
    const int64_t size = static_cast<int64_t>(bytes.size());
    if (count <= 0 || position >= size) return 0;
    const int64_t n = std::min(count, size - position);
    std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(n));
    position += n;
    return n;
}

// Writing inside the contents overwrites them and grows the container only as far as needed. With
// 4 bytes held, position 6 and count 2, the size becomes 8 and resize fills bytes 4 and 5 with
// zeros.
template <class Bytes>
int64_t WriteBytes(Bytes& bytes, int64_t& position, const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const int64_t end = position + count;
    if (end > static_cast<int64_t>(bytes.size())) bytes.resize(static_cast<size_t>(end));
    std::memcpy(bytes.data() + position, buffer, static_cast<size_t>(count));
    position = end;
    return count;
}

// Must run before the size is cast to size_t, where a negative value would turn into a huge one.
void CheckSize(int64_t newSize) {
    if (newSize < 0) throw EStreamError("Invalid stream size " + std::to_string(newSize));
}

}  // namespace

TOVARO_DEFINE_CLASS_INFO(TStream, TObject, nullptr)
TOVARO_DEFINE_CLASS_INFO(TMemoryStream, TStream, nullptr)
TOVARO_DEFINE_CLASS_INFO(TStringStream, TStream, nullptr)
TOVARO_DEFINE_CLASS_INFO(TFileStream, TStream, nullptr)

// ---------------------------------------------------------------------------------------------
// TStream

int64_t TStream::Size() {
    // Measuring moves the position to the end, so it is remembered first and restored afterwards.
    // The streams defined here override this with a direct answer.
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count <= 0) return;
    int64_t done = 0;
    // A stream may legitimately return fewer bytes than asked before its end (a file on a slow
    // device), so only a read that returns nothing counts as the end.
    while (done < count) {
        // Each pass continues after the bytes already received. When the read fails part way,
        // those bytes stay in the buffer and the position stays advanced.
        const int64_t n = Read(static_cast<uint8_t*>(buffer) + done, count - done);
        if (n <= 0)
            throw EReadError("Stream read error: wanted " + std::to_string(count) + " bytes, got " +
                             std::to_string(done));
        done += n;
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count <= 0) return;
    int64_t done = 0;
    while (done < count) {
        const int64_t n = Write(static_cast<const uint8_t*>(buffer) + done, count - done);
        if (n <= 0)
            throw EStreamError("Stream write error: wrote " + std::to_string(done) + " of " +
                               std::to_string(count) + " bytes");
        done += n;
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count < 0) return 0;
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Copies in blocks of at most 65536 bytes, so 150000 bytes go as 65536, 65536 and 18928.
    // Blocks already written stay in this stream if a later one fails.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(count, 1), 65536)));
    int64_t left = count;
    while (left > 0) {
        const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) { return ReadBytes(mBytes, mPosition, buffer, count); }

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    return WriteBytes(mBytes, mPosition, buffer, count);
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    // SeekTarget throws before the assignment, so a refused seek leaves the position as it was.
    mPosition = SeekTarget(mPosition, Size(), offset, origin);
    return mPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
    CheckSize(newSize);
    mBytes.resize(static_cast<size_t>(newSize));
    // Shrinking pulls the position back to the new end; growing leaves it where it is.
    mPosition = std::min(mPosition, newSize);
}

void TMemoryStream::Clear() {
    mBytes.clear();
    mPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const int64_t size = source.Size();
    // The bytes are read into a separate vector and moved in only once complete, so a failed read
    // keeps the old contents.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    source.ReadBuffer(bytes.data(), size);
    mBytes = std::move(bytes);
    mPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    // The shared lock lets several loads of one file run together but refuses a file that another
    // stream holds exclusively.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& dest) const {
    // Reads the container directly, so this stream's position does not change; dest is written
    // from its own current position.
    dest.WriteBuffer(mBytes.data(), static_cast<int64_t>(mBytes.size()));
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ---------------------------------------------------------------------------------------------
// TStringStream

int64_t TStringStream::Read(void* buffer, int64_t count) { return ReadBytes(mData, mPosition, buffer, count); }

int64_t TStringStream::Write(const void* buffer, int64_t count) {
    return WriteBytes(mData, mPosition, buffer, count);
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
    mPosition = SeekTarget(mPosition, Size(), offset, origin);
    return mPosition;
}

void TStringStream::SetSize(int64_t newSize) {
    CheckSize(newSize);
    mData.resize(static_cast<size_t>(newSize));
    mPosition = std::min(mPosition, newSize);
}

// ---------------------------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : mFileName(fileName) {
    // fmCreate covers several bits, so all of them must be set. They overlap neither the access
    // bits nor the sharing bits, which can still be or-ed in.
    const bool create = (mode & fmCreate) == fmCreate;
    int flags = O_CLOEXEC;
    if (create) {
        // No O_TRUNC here: the file is emptied only once the lock is held, so a failed create
        // never destroys a file another stream is reading.
        flags |= O_RDWR | O_CREAT;
    } else {
        switch (mode & 0x3) {
            case fmOpenRead: flags |= O_RDONLY; break;
            case fmOpenWrite: flags |= O_WRONLY; break;
            default: flags |= O_RDWR; break;
        }
    }
    const char* verb = create ? "Cannot create file \"" : "Cannot open file \"";
    mHandle = ::open(fileName.c_str(), flags, 0666);
    if (mHandle < 0) throw EFOpenError(verb + fileName + "\". " + SystemReason(errno));

    // Opening without a sharing mode takes no lock, the same as fmShareDenyNone. Creating without
    // one takes the exclusive lock.
    const uint16_t share = mode & 0x00F0;
    int lock = 0;
    if (share == fmShareExclusive || (create && share == 0)) lock = LOCK_EX;
    else if (share == fmShareDenyWrite) lock = LOCK_SH;
    // LOCK_NB makes a conflict fail at once instead of waiting. Only a conflict refuses the open;
    // another flock failure lets it go on without a lock.
    if (lock != 0 && ::flock(mHandle, lock | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(mHandle);
        mHandle = -1;
        throw EFOpenError(verb + fileName + "\". The file is in use by another stream");
    }
    if (create && ::ftruncate(mHandle, 0) != 0) {
        // errno is saved because close may overwrite it. The handle is closed by hand because the
        // destructor does not run when a constructor throws.
        const int error = errno;
        ::close(mHandle);
        mHandle = -1;
        throw EFOpenError(verb + fileName + "\". " + SystemReason(error));
    }
}

// Closing the descriptor also releases its flock lock.
TFileStream::~TFileStream() {
    if (mHandle >= 0) ::close(mHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // A call interrupted by a signal before any data moved is repeated. A short count is returned
    // as it is, and ReadBuffer loops over it.
    for (;;) {
        const ssize_t n = ::read(mHandle, buffer, static_cast<size_t>(count));
        if (n >= 0) return n;
        if (errno != EINTR) throw EReadError("Cannot read file \"" + mFileName + "\". " + SystemReason(errno));
    }
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    for (;;) {
        const ssize_t n = ::write(mHandle, buffer, static_cast<size_t>(count));
        if (n >= 0) return n;
        if (errno != EINTR)
            throw EStreamError("Cannot write file \"" + mFileName + "\". " + SystemReason(errno));
    }
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t result = ::lseek(mHandle, static_cast<off_t>(offset), whence);
    if (result < 0)
        throw EStreamError("Invalid stream position in \"" + mFileName + "\". " + SystemReason(errno));
    return result;
}

int64_t TFileStream::Size() {
    // Asks the system for the size without moving the file position, unlike TStream::Size.
    struct stat info {};
    if (::fstat(mHandle, &info) != 0)
        throw EStreamError("Cannot read the size of \"" + mFileName + "\". " + SystemReason(errno));
    return info.st_size;
}

void TFileStream::SetSize(int64_t newSize) {
    CheckSize(newSize);
    if (::ftruncate(mHandle, static_cast<off_t>(newSize)) != 0)
        throw EStreamError("Cannot resize \"" + mFileName + "\". " + SystemReason(errno));
    // ftruncate leaves the file offset alone, so it is pulled back here to match the in-memory
    // streams.
    if (Position() > newSize) SetPosition(newSize);
}

}  // namespace tovaro

/*
 * Gives a binary property's bytes a read-only stream interface: reads stop at the end, and
 * attempts to write or resize raise EStreamError.
 */
#include <tovaro/component/Filer.h>

#include <algorithm>
#include <cstring>

namespace tovaro {

TOVARO_DEFINE_CLASS_INFO(TBinaryReadStream, TStream, nullptr)
TOVARO_DEFINE_CLASS_INFO(TBinaryWriteStream, TMemoryStream, nullptr)

std::int64_t TBinaryReadStream::Read(void* buffer, std::int64_t count) {
    // Remaining is negative after a seek past the end, hence the inner floor of 0, which also
    // keeps clamp's bounds in order. With 16 bytes, position 12 and a count of 8, n is 4.
    std::int64_t n = std::clamp<std::int64_t>(count, 0, std::max<std::int64_t>(Remaining(), 0));
    if (n > 0) std::memcpy(buffer, mBytes.data() + mPosition, static_cast<std::size_t>(n));
    mPosition += n;
    return n;
}

std::int64_t TBinaryReadStream::Write(const void*, std::int64_t) {
    throw EStreamError("A binary property being read cannot be written");
}

std::int64_t TBinaryReadStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? mPosition : Size();
    std::int64_t target = base + offset;
    // Checked before mPosition changes, so a refused seek leaves the position alone.
    if (target < 0) throw EStreamError("Stream seek before the start");
    mPosition = target;
    return mPosition;
}

void TBinaryReadStream::SetSize(std::int64_t) {
    throw EStreamError("A binary property being read cannot be resized");
}

}  // namespace tovaro

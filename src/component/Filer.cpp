#include "component/Filer.h"

#include <cstring>

namespace tovaro {

void TBinaryReadStream::ReadBuffer(void* buffer, std::size_t count) {
    if (count > Remaining()) throw EReadError("Stream read error");
    Read(buffer, count);
}

std::size_t TBinaryReadStream::Read(void* buffer, std::size_t count) {
    std::size_t n = std::min(count, Remaining());
    if (n > 0) std::memcpy(buffer, mBytes.data() + mPosition, n);
    mPosition += n;
    return n;
}

void TBinaryWriteStream::WriteBuffer(const void* buffer, std::size_t count) {
    if (count == 0) return;
    auto* bytes = static_cast<const std::uint8_t*>(buffer);
    mBytes.insert(mBytes.end(), bytes, bytes + count);
}

}  // namespace tovaro

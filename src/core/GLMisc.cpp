/*
 * Rounds sizes up to powers of two, supplies a square-root lookup table, and moves whole files to
 * and from strings. The file functions report failures as exceptions, except that a missing file
 * reads as empty and has size 0.
 */
#include <tovaro/core/GLMisc.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include <tovaro/base/Assert.h>

namespace tovaro {

int32_t NextPowerOfTwo(int32_t n) {
    // Past 2^30 the next doubling would not fit in int32_t. Within the limit, 5 steps through 1,
    // 2, 4 and ends at 8.
    Assert(n <= (int32_t(1) << 30), "NextPowerOfTwo: n must not exceed 2^30");
    int32_t result = 1;
    while (result < n) result <<= 1;
    return result;
}

const uint8_t* SqrtByteTable() {
    static uint8_t table[256] = {};
    // Entry 255 is 255 only once the table is complete.
    if (table[255] != 255) {
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<uint8_t>(std::trunc(std::sqrt(i / 255.0) * 255.0));
    }
    return table;
}

void WriteStringToFile(const std::string& fileName, const std::string& data) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw EFOpenError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Pushes buffered bytes out now, so a failed write shows in the test below; the destructor
    // would swallow it.
    out.flush();
    if (!out) throw EStreamError("Error writing file \"" + fileName + "\"");
}

std::string ReadStringFromFile(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) throw EFOpenError("Cannot open file \"" + fileName + "\". Is a directory");
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    std::string data;
    char buffer[16384];
    // The last, short read fails but still delivers bytes, hence the gcount test: 20000 bytes
    // arrive as 16384 and then 3616.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        data.append(buffer, static_cast<size_t>(in.gcount()));
    if (in.bad()) throw EStreamError("Error reading file \"" + fileName + "\"");
    return data;
}

int64_t FileSizeOf(const std::string& fileName) {
    struct stat st {};
    // Any stat failure gives 0, not only a missing file.
    if (::stat(fileName.c_str(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace tovaro

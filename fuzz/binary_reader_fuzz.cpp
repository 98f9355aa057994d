// Drives TBinaryReader with operations chosen by the input: the first byte says how many of the
// following bytes are operations, the rest is the archive data they read. Reading goes on after
// a refused value, so the reader's state after an error is exercised too. A tovaro::Exception is
// the expected end of bad data; a crash, any other exception, or a broken invariant (text that
// is not UTF-8, a byte count that does not add up) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/PersistentClasses.h>
#include <tovaro/base/TextEncoding.h>

using namespace tovaro;

namespace {

void Check(bool invariant) {
    if (!invariant) std::abort();
}

void RunOperation(std::unique_ptr<TVirtualReader>& reader, TStringStream& stream, uint8_t op, int64_t total) {
    switch (op % 12) {
        case 0: reader->PeekTag(); break;
        case 1: reader->GetInteger(); break;
        case 2: reader->GetBoolean(); break;
        case 3: Check(IsValidUtf8(reader->GetText())); break;
        case 4: reader->GetFloat(); break;
        case 5: reader->GetListStart(); break;
        case 6: reader->GetListEnd(); break;
        case 7: reader->AtListEnd(); break;
        case 8: {
            // Blocks from 0 to 31 bytes, and once in a while one larger than the buffer.
            const size_t count = (op & 0x80) ? 20000 : (op >> 3) & 0x1F;
            std::vector<uint8_t> block(count);
            reader->GetBlock(block.data(), count);
            break;
        }
        case 9: {
            const int64_t left = reader->BytesLeft();
            Check(left >= 0 && left <= total);
            break;
        }
        case 10: {
            // A fresh reader takes over where the last one stopped: the read-ahead must have been
            // given back to the stream.
            const int64_t left = reader->BytesLeft();
            reader.reset();
            Check(stream.Size() - stream.Position() == left);
            reader = TBinaryReader::Make(stream);
            break;
        }
        default:
            reader.reset();
            stream.SetPosition(op % (total + 1));
            reader = TBinaryReader::Make(stream);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t opCount = std::min<size_t>(data[0], size - 1);
    const uint8_t* ops = data + 1;
    TStringStream stream(std::string(reinterpret_cast<const char*>(data + 1 + opCount), size - 1 - opCount));
    const int64_t total = stream.Size();
    std::unique_ptr<TVirtualReader> reader = TBinaryReader::Make(stream);
    for (size_t i = 0; i < opCount; ++i) {
        try {
            RunOperation(reader, stream, ops[i], total);
        } catch (const Exception&) {
            // Refused data; carry on with the next operation.
        }
    }
    return 0;
}

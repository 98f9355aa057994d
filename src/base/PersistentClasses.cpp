/*
 * Saves objects as streams of tagged binary values, reads them back, and supplies an object list
 * that archives its items along with their classes. SaveArchiveToStream creates a writer, puts the
 * raw signature, lets WriteArchive emit the content and flushes; LoadArchiveFromStream checks the
 * signature and hands the reader to ReadArchive, which must take values in the order they were
 * written. Writer and reader each keep a private buffer in front of the stream, so the stream's
 * own position is ahead or behind until the writer flushes or the reader is destroyed. Copying and
 * cloning run through the same archive path. The list stores plain pointers: ClearItems and the
 * destructor only forget them, while FreeItems deletes them.
 */
#include <tovaro/base/PersistentClasses.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <tovaro/base/Assert.h>
#include <tovaro/base/TextEncoding.h>

namespace tovaro {

namespace {

// Capacity of the writer's and the reader's buffer alike. Blocks of at least this size can bypass
// the buffer.
constexpr size_t cFilerBufferSize = 16384;

// Extended format constants: the exponent bias and the shift from an integer significand to the
// value (bias + 63 fraction bits).
constexpr int cExtendedBias = 16383;
// Example: 1.0 is stored as significand 2^63 with exponent field 16383, and 2^63 * 2^(16383 -
// 16446) gives 1 again.
constexpr int cExtendedShift = cExtendedBias + 63;
// The exponent field of infinities and NaNs. With all 15 bits set it also serves as the mask that
// strips the sign from the top 16 bits.
constexpr uint16_t cExtendedMaxExponent = 0x7FFF;
// The 80-bit format stores the leading 1 of a normal significand explicitly, as bit 63.
constexpr uint64_t cIntegerBit = uint64_t{1} << 63;

std::string TagName(uint8_t tag) { return "value type " + std::to_string(tag); }

// Declared noreturn, so the switch defaults that end in it need no return value.
[[noreturn]] void WrongValue(const char* expected, uint8_t tag) {
    throw EInvalidPropertyValue(std::string("Invalid property value: expected ") + expected + ", found " +
                                TagName(tag));
}

}  // namespace

TOVARO_DEFINE_CLASS_INFO(TVirtualWriter, TObject, nullptr)
TOVARO_DEFINE_CLASS_INFO(TVirtualReader, TObject, nullptr)
TOVARO_DEFINE_CLASS_INFO(TBinaryWriter, TVirtualWriter, nullptr)
TOVARO_DEFINE_CLASS_INFO(TBinaryReader, TVirtualReader, nullptr)

// ---------------------------------------------------------------------------------------------
// 80-bit extended values

void EncodeExtended(long double value, uint8_t out[10]) {
    // Taken from the sign bit rather than from value < 0, so that -0.0 and negative NaNs keep
    // their sign. The rest of the function works on the magnitude.
    uint16_t signAndExponent = std::signbit(value) ? 0x8000 : 0;
    uint64_t significand = 0;
    if (std::isnan(value)) {
        signAndExponent |= cExtendedMaxExponent;
        significand = cIntegerBit | (cIntegerBit >> 1);  // the quiet NaN
    } else if (std::isinf(value)) {
        signAndExponent |= cExtendedMaxExponent;
        // Infinity is the integer bit alone; a further significand bit would make it a NaN.
        significand = cIntegerBit;
    } else if (value != 0) {
        const long double magnitude = std::fabs(value);
        int exponent = 0;
        const long double fraction = std::frexp(magnitude, &exponent);  // in [0.5, 1)
        // frexp puts the fraction in [0.5, 1) where the format counts from [1, 2), hence the - 1.
        // For 1.0 it returns 0.5 and exponent 1, so biased is 1 + 16383 - 1 = 16383.
        int biased = exponent + cExtendedBias - 1;
        long double scaled = 0;
        if (biased > 0) {
            // A fraction in [0.5, 1) times 2^64 lies in [2^63, 2^64), so the integer bit is set
            // for normal values.
            scaled = std::ldexp(fraction, 64);
        } else {
            // Below the normal range the exponent field is 0 and the significand is the value in
            // units of the smallest subnormal.
            biased = 0;
            // The smallest subnormal is 2^-16445, and cExtendedShift - 1 is 16445, so that value
            // scales to a significand of 1.
            scaled = std::ldexp(magnitude, cExtendedShift - 1);
        }
        // A long double wider than 64 significand bits rounds here; rounding can carry into a
        // 65th bit.
        const long double rounded = std::nearbyint(scaled);
        // 2^64 does not fit the significand. Halving it to 2^63 and raising the exponent by one
        // leaves the value the same, and the test must come before the cast, which would be
        // undefined for 2^64.
        if (rounded >= 18446744073709551616.0L) {
            significand = cIntegerBit;
            ++biased;
        } else {
            significand = static_cast<uint64_t>(rounded);
        }
        if (biased == 0 && (significand & cIntegerBit)) biased = 1;  // rounded up to the smallest normal
        // A finite value whose rounding carried past the largest exponent becomes infinity, with
        // the significand cleared to the integer bit so that it does not read as a NaN.
        if (biased >= cExtendedMaxExponent) {
            biased = cExtendedMaxExponent;
            significand = cIntegerBit;
        }
        signAndExponent |= static_cast<uint16_t>(biased);
    }
    // Little-endian by shifts, independent of the processor's byte order: significand in bytes 0
    // to 7, sign and exponent in bytes 8 and 9.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(significand >> (8 * i));
    out[8] = static_cast<uint8_t>(signAndExponent);
    out[9] = static_cast<uint8_t>(signAndExponent >> 8);
}

// Reverses EncodeExtended: rebuilds the significand and exponent field from the bytes, scales the
// magnitude, and applies the sign last.
long double DecodeExtended(const uint8_t in[10]) {
    uint64_t significand = 0;
    for (int i = 0; i < 8; ++i) significand |= uint64_t{in[i]} << (8 * i);
    const uint16_t signAndExponent = static_cast<uint16_t>(in[8] | (in[9] << 8));
    const int exponent = signAndExponent & cExtendedMaxExponent;
    long double value = 0;
    if (exponent == cExtendedMaxExponent) {
        // The integer bit is masked out first, so only the 63 fraction bits separate infinity from
        // NaN.
        value = (significand & ~cIntegerBit) == 0 ? std::numeric_limits<long double>::infinity()
                                                  : std::numeric_limits<long double>::quiet_NaN();
    } else {
        // Subnormals (exponent 0) are scaled as if their exponent were 1.
        value = std::ldexp(static_cast<long double>(significand), std::max(exponent, 1) - cExtendedShift);
    }
    // copysign rather than a multiplication, so a zero with the sign bit set comes back as -0.0.
    return std::copysign(value, (signAndExponent & 0x8000) ? -1.0L : 1.0L);
}

// ---------------------------------------------------------------------------------------------
// Nesting

void TVirtualWriter::EnterNested() {
    // Tested before the increment, so a refused level is not counted and mNesting never passes the
    // limit here.
    if (mNesting >= cMaxArchiveNesting)
        throw EFilerException("Archive nested deeper than " + std::to_string(cMaxArchiveNesting) +
                              " levels (does a list contain itself?)");
    ++mNesting;
}

// Uses the writer's limit, so an archive nested as deeply as the writer allows can still be read,
// while a deeper one raises before it is entered.
void TVirtualReader::EnterNested() {
    if (mNesting >= cMaxArchiveNesting)
        throw EFilerException("Archive nested deeper than " + std::to_string(cMaxArchiveNesting) + " levels");
    ++mNesting;
}

// Clamped to 0 for a stream positioned past its end. TBinaryReader adds the bytes it has buffered,
// which the stream already counts as read.
int64_t TVirtualReader::BytesLeft() {
    TStream& stream = Stream();
    return std::max<int64_t>(0, stream.Size() - stream.Position());
}

// ---------------------------------------------------------------------------------------------
// TBinaryWriter

TBinaryWriter::TBinaryWriter(TStream& stream)
    : TVirtualWriter(stream), mBuffer(new uint8_t[cFilerBufferSize]) {}

// Writes out what is still buffered but swallows failures, because an exception must not leave a
// destructor. Callers that need to hear of a write error have to call Flush themselves, as
// SaveArchiveToStream does.
TBinaryWriter::~TBinaryWriter() {
    try {
        Flush();
    } catch (const std::exception&) {
        // Only an archive that already failed gets here with bytes left: its own exception is
        // the one that reaches the caller.
    }
}

std::unique_ptr<TVirtualWriter> TBinaryWriter::Make(TStream& stream) { return std::make_unique<TBinaryWriter>(stream); }

void TBinaryWriter::Flush() {
    const size_t used = mUsed;
    mUsed = 0;  // a failed write is not retried by the destructor
    Stream().WriteBuffer(mBuffer.get(), static_cast<int64_t>(used));
}

// Collects small writes in the buffer, flushing only when the next one does not fit. With 16000
// bytes used, 384 are free: a 500-byte write flushes first and then starts the buffer afresh.
void TBinaryWriter::WriteBytes(const void* bytes, size_t count) {
    // Subtracting on this side cannot wrap, because mUsed never exceeds the buffer size; mUsed +
    // count could overflow for a huge count.
    if (count > cFilerBufferSize - mUsed) {
        Flush();
        if (count >= cFilerBufferSize) {
            // The flush above has already sent the earlier bytes, so writing past the empty buffer
            // keeps the order of the archive.
            Stream().WriteBuffer(bytes, static_cast<int64_t>(count));
            return;
        }
    }
    std::memcpy(mBuffer.get() + mUsed, bytes, count);
    mUsed += count;
}

// Goes through unsigned so the shifts are well defined for negative values; ReadInt32 assembles
// the bytes in the same low-first order.
void TBinaryWriter::WriteInt32(int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                              static_cast<uint8_t>(u >> 24)};
    WriteBytes(bytes, 4);
}

// Raw bytes without tag or length: the reader must know the count, as it does for the signature.
void TBinaryWriter::PutBlock(const void* buffer, size_t count) { WriteBytes(buffer, count); }

// Picks the smallest form that holds the value, tag included: 100 takes 2 bytes, 300 takes 3 (tag,
// 0x2C, 0x01) and 70000 takes 5. GetInteger accepts all three.
void TBinaryWriter::PutInteger(int32_t value) {
    if (value >= -128 && value <= 127) {
        const uint8_t bytes[2] = {vaInt8, static_cast<uint8_t>(value)};
        WriteBytes(bytes, 2);
    } else if (value >= -32768 && value <= 32767) {
        const auto u = static_cast<uint16_t>(value);
        const uint8_t bytes[3] = {vaInt16, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
        WriteBytes(bytes, 3);
    } else {
        WriteTag(vaInt32);
        WriteInt32(value);
    }
}

// The value is the tag itself; no data byte follows.
void TBinaryWriter::PutBoolean(bool value) { WriteTag(value ? vaTrue : vaFalse); }

void TBinaryWriter::PutText(const std::string& value) {
    // The length field is a signed 32-bit number and ReadLength rejects negative ones, so a longer
    // text must be refused before the narrowing cast.
    if (value.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EFilerException("TBinaryWriter.PutText: text of " + std::to_string(value.size()) +
                              " bytes is too long for an archive");
    const auto length = static_cast<int32_t>(value.size());
    if (IsAscii(value)) {
        // A one-byte length reaches 255. Text of 255 ASCII bytes therefore costs a 2-byte head,
        // and 256 bytes cost 5.
        if (length <= 255) {
            const uint8_t head[2] = {vaString, static_cast<uint8_t>(length)};
            WriteBytes(head, 2);
        } else {
            WriteTag(vaLString);
            WriteInt32(length);
        }
    } else {
        // Checked before the tag goes out, so rejected text adds nothing to the archive.
        if (!IsValidUtf8(value)) throw EFilerException("TBinaryWriter.PutText: text is not valid UTF-8");
        WriteTag(vaUTF8String);
        WriteInt32(length);
    }
    WriteBytes(value.data(), value.size());
}

// Writes 11 bytes, the tag and the 80-bit form, whatever the value. Whole numbers are not
// shortened to integer tags, though GetFloat accepts those too.
void TBinaryWriter::PutFloat(long double value) {
    uint8_t bytes[11];
    bytes[0] = vaExtended;
    EncodeExtended(value, bytes + 1);
    WriteBytes(bytes, sizeof bytes);
}

void TBinaryWriter::PutListStart() { WriteTag(vaList); }

// vaNull closes a list. AtListEnd looks for it where the next value's tag would stand.
void TBinaryWriter::PutListEnd() { WriteTag(vaNull); }

// ---------------------------------------------------------------------------------------------
// TBinaryReader

TBinaryReader::TBinaryReader(TStream& stream)
    : TVirtualReader(stream), mBuffer(new uint8_t[cFilerBufferSize]) {}

// Moves the stream back over bytes that were buffered but not consumed, so it ends up right behind
// the archive and whatever follows can be read from there. If a fill took 16384 bytes and the
// archive used 100, it seeks back 16284.
TBinaryReader::~TBinaryReader() {
    if (mEnd > mPos) {
        try {
            Stream().Seek(-static_cast<int64_t>(mEnd - mPos), soCurrent);
        } catch (const std::exception&) {
            // The stream cannot move back; the archive itself was read in full or has failed.
        }
    }
}

std::unique_ptr<TVirtualReader> TBinaryReader::Make(TStream& stream) { return std::make_unique<TBinaryReader>(stream); }

// Replaces the buffer content, so it may be called only when every buffered byte has been
// consumed. Returns false at the end of the stream.
bool TBinaryReader::Fill() {
    mPos = 0;
    // Cleared before the read: if Read throws, the buffer counts as empty and the destructor does
    // not seek back over stale bytes.
    mEnd = 0;
    mEnd = static_cast<size_t>(std::max<int64_t>(0, Stream().Read(mBuffer.get(), cFilerBufferSize)));
    return mEnd > 0;
}

// Delivers exactly count bytes or raises. Each pass copies what the buffer holds and refills it
// once empty, so a value may straddle two fills. A zero count touches nothing, not even at the end
// of the stream.
void TBinaryReader::ReadBytes(void* bytes, size_t count) {
    auto* out = static_cast<uint8_t*>(bytes);
    while (count > 0) {
        if (mPos == mEnd) {
            if (count >= cFilerBufferSize) {
                // Large blocks go straight from the stream; ReadBuffer raises on a short read.
                Stream().ReadBuffer(out, static_cast<int64_t>(count));
                return;
            }
            if (!Fill()) throw EReadError("Unexpected end of archive data");
        }
        const size_t n = std::min(count, mEnd - mPos);
        std::memcpy(out, mBuffer.get() + mPos, n);
        mPos += n;
        out += n;
        count -= n;
    }
}

uint8_t TBinaryReader::ReadByte() {
    uint8_t b = 0;
    ReadBytes(&b, 1);
    return b;
}

int32_t TBinaryReader::ReadInt32() {
    uint8_t b[4];
    ReadBytes(b, 4);
    return static_cast<int32_t>(uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
                                (uint32_t{b[3]} << 24));
}

int64_t TBinaryReader::BytesLeft() {
    return static_cast<int64_t>(mEnd - mPos) + TVirtualReader::BytesLeft();
}

// Validates a length before the caller allocates for it, so a damaged archive raises an error
// instead of requesting gigabytes. Call it after the length field has been consumed. The result is
// in units, not bytes: 10 units of size 2 need 20 bytes left but return 10.
size_t TBinaryReader::ReadLength(int64_t storedLength, size_t unitSize) {
    if (storedLength < 0) throw EReadError("Invalid text length " + std::to_string(storedLength) + " in archive");
    const int64_t bytes = storedLength * static_cast<int64_t>(unitSize);
    const int64_t left = BytesLeft();
    if (bytes > left)
        throw EReadError("Text of " + std::to_string(bytes) + " bytes runs past the end of the archive (" +
                         std::to_string(left) + " bytes left)");
    return static_cast<size_t>(storedLength);
}

void TBinaryReader::GetBlock(void* buffer, size_t count) { ReadBytes(buffer, count); }

// Returns the next byte without consuming it, refilling the buffer if needed, so the following Get
// call sees the same tag.
uint8_t TBinaryReader::PeekTag() {
    if (mPos == mEnd && !Fill()) throw EReadError("Unexpected end of archive data");
    return mBuffer[mPos];
}

// Reads the data behind a tag the caller has already consumed. The casts through int8_t and
// int16_t extend the sign: the byte 0xFF under vaInt8 gives -1, not 255.
int64_t TBinaryReader::ReadIntegerOfTag(uint8_t tag) {
    switch (tag) {
        case vaInt8: return static_cast<int8_t>(ReadByte());
        case vaInt16: {
            uint8_t b[2];
            ReadBytes(b, 2);
            return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
        }
        case vaInt32: return ReadInt32();
        case vaInt64: {
            uint8_t b[8];
            ReadBytes(b, 8);
            uint64_t u = 0;
            for (int i = 0; i < 8; ++i) u |= uint64_t{b[i]} << (8 * i);
            return static_cast<int64_t>(u);
        }
        default: WrongValue("a number", tag);
    }
}

int32_t TBinaryReader::GetInteger() {
    const uint8_t tag = ReadByte();
    // vaInt64 is refused here although ReadIntegerOfTag knows it, because its value might not fit
    // the 32-bit result.
    if (tag != vaInt8 && tag != vaInt16 && tag != vaInt32) WrongValue("an integer", tag);
    return static_cast<int32_t>(ReadIntegerOfTag(tag));
}

bool TBinaryReader::GetBoolean() { return ReadByte() == vaTrue; }

// Returns UTF-8 whichever of the four text forms is stored. Failures surface as read errors, or as
// an invalid property value when the tag is not a text tag.
std::string TBinaryReader::GetText() {
    const uint8_t tag = ReadByte();
    switch (tag) {
        case vaString:
        case vaLString: {
            std::string bytes(ReadLength(tag == vaString ? ReadByte() : ReadInt32(), 1), '\0');
            ReadBytes(bytes.data(), bytes.size());
            // These two tags do not state an encoding: bytes that form valid UTF-8 are kept, and
            // others are converted from Windows-1252. PutText uses the tags for ASCII alone, which
            // reads the same either way.
            return IsValidUtf8(bytes) ? bytes : Windows1252ToUtf8(bytes);
        }
        case vaUTF8String: {
            std::string bytes(ReadLength(ReadInt32(), 1), '\0');
            ReadBytes(bytes.data(), bytes.size());
            if (!IsValidUtf8(bytes)) throw EReadError("Invalid UTF-8 text in archive");
            return bytes;
        }
        case vaWString: {
            // The stored length counts 16-bit units, so the byte buffer is twice as long.
            const size_t units = ReadLength(ReadInt32(), 2);
            std::string bytes(units * 2, '\0');
            ReadBytes(bytes.data(), bytes.size());
            try {
                return Utf16LeToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), units);
            } catch (const EConvertError& e) {
                // Rethrown as EReadError so callers see bad UTF-16 the same way as bad UTF-8.
                throw EReadError(e.Message() + " in archive");
            }
        }
        default: WrongValue("a string", tag);
    }
}

long double TBinaryReader::GetFloat() {
    const uint8_t tag = ReadByte();
    if (tag == vaExtended) {
        uint8_t bytes[10];
        ReadBytes(bytes, 10);
        return DecodeExtended(bytes);
    }
    // Integer tags are accepted as numbers, vaInt64 included; any other tag raises in
    // ReadIntegerOfTag.
    return static_cast<long double>(ReadIntegerOfTag(tag));
}

void TBinaryReader::GetListStart() {
    const uint8_t tag = ReadByte();
    if (tag != vaList) WrongValue("a list start", tag);
}

void TBinaryReader::GetListEnd() {
    const uint8_t tag = ReadByte();
    if (tag != vaNull) WrongValue("a list end", tag);
}

bool TBinaryReader::AtListEnd() { return PeekTag() == vaNull; }

// ---------------------------------------------------------------------------------------------
// TPersistentObject

TOVARO_DEFINE_CLASS_INFO(TPersistentObject, TPersistent,
                         [](TObject*) -> TObject* { return new TPersistentObject(); })

void TPersistentObject::Assign(const TPersistent* source) {
    // Compares the class info addresses, so only an object of exactly this class is copied through
    // an archive. A null source or another class, even a derived one, goes to TPersistent::Assign.
    if (source && &source->ClassType() == &ClassType()) {
        TStringStream stream;
        // Writer and reader are both named explicitly, so the two halves match whatever a subclass
        // returns as its default classes.
        static_cast<const TPersistentObject*>(source)->SaveArchiveToStream(stream, &TBinaryWriter::Make);
        // Writing left the position at the end; the reader has to start at the signature.
        stream.SetPosition(0);
        LoadArchiveFromStream(stream, &TBinaryReader::Make);
        return;
    }
    TPersistent::Assign(source);
}

TVirtualWriterClass TPersistentObject::DefaultWriterClass() const { return &TBinaryWriter::Make; }

TVirtualReaderClass TPersistentObject::DefaultReaderClass() const { return &TBinaryReader::Make; }

// Creates an instance of the runtime class and fills it through Assign, so state that WriteArchive
// does not store is not carried over.
std::unique_ptr<TPersistentObject> TPersistentObject::CloneObject() const {
    std::unique_ptr<TObject> created = ClassType().Create();
    auto* clone = dynamic_cast<TPersistentObject*>(created.get());
    if (!clone) throw EInvalidCast("Invalid class typecast: " + ClassName() + " did not create a TPersistentObject");
    // Ownership passes to result only after the cast succeeded: created frees the object if the
    // cast fails, and result frees it if Assign throws.
    created.release();
    std::unique_ptr<TPersistentObject> result(clone);
    result->Assign(this);
    return result;
}

void TPersistentObject::WriteArchive(TVirtualWriter&) const {}

void TPersistentObject::ReadArchive(TVirtualReader&) {}

void TPersistentObject::SaveArchiveToStream(TStream& stream, TVirtualWriterClass writerClass) const {
    // A null class means the binary writer here; DefaultWriterClass is consulted only by
    // SaveArchiveToFile. The string forms pass their argument straight through and so get the
    // binary classes too.
    std::unique_ptr<TVirtualWriter> writer = (writerClass ? writerClass : &TBinaryWriter::Make)(stream);
    const std::string signature = ArchiveSignature();
    if (!signature.empty()) writer->PutBlock(signature.data(), signature.size());
    WriteArchive(*writer);
    // Needed although the destructor flushes as well: a write error raised here reaches the
    // caller, while the destructor would swallow it.
    writer->Flush();
}

void TPersistentObject::LoadArchiveFromStream(TStream& stream, TVirtualReaderClass readerClass) {
    std::unique_ptr<TVirtualReader> reader = (readerClass ? readerClass : &TBinaryReader::Make)(stream);
    const std::string signature = ArchiveSignature();
    if (!signature.empty()) {
        // A stream shorter than the signature has no signature at all.
        if (reader->BytesLeft() < static_cast<int64_t>(signature.size()))
            throw EInvalidFileSignature("Invalid file signature");
        // The signature is stored without tag or length, so its size comes from the object being
        // loaded and the bytes must match exactly.
        std::string stored(signature.size(), '\0');
        reader->GetBlock(stored.data(), stored.size());
        if (stored != signature) throw EInvalidFileSignature("Invalid file signature");
    }
    ReadArchive(*reader);
}

void TPersistentObject::SaveArchiveToFile(const std::string& fileName, TVirtualWriterClass writerClass) const {
    TFileStream file(fileName, fmCreate);
    SaveArchiveToStream(file, writerClass ? writerClass : DefaultWriterClass());
}

void TPersistentObject::LoadArchiveFromFile(const std::string& fileName, TVirtualReaderClass readerClass) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadArchiveFromStream(file, readerClass ? readerClass : DefaultReaderClass());
}

std::string TPersistentObject::SaveArchiveToString(TVirtualWriterClass writerClass) const {
    TStringStream stream;
    SaveArchiveToStream(stream, writerClass);
    return stream.DataString();
}

void TPersistentObject::LoadArchiveFromString(const std::string& data, TVirtualReaderClass readerClass) {
    TStringStream stream(data);
    LoadArchiveFromStream(stream, readerClass);
}

void TPersistentObject::RaiseUnknownVersion(int32_t version) const {
    throw EFilerException(ClassName() + " : unknown archive version " + std::to_string(version));
}

// ---------------------------------------------------------------------------------------------
// TPersistentObjectList

TOVARO_REGISTER_CLASS(TPersistentObjectList, TPersistentObject)

namespace {

// Walks nested lists before the first byte is written, so that a list that cannot be archived
// leaves nothing half-written behind. path holds the lists being walked, to catch a cycle.
void CheckArchivable(const TPersistentObjectList& list, std::vector<const TPersistentObjectList*>& path) {
    // path holds only the chain from the outermost list down to this one, so a list that appears
    // twice side by side is accepted; only a list inside itself is refused.
    if (std::find(path.begin(), path.end(), &list) != path.end())
        throw EFilerException("TPersistentObjectList.WriteArchive: a list contains itself and cannot be archived");
    if (path.size() >= static_cast<size_t>(cMaxArchiveNesting))
        throw EFilerException("Archive nested deeper than " + std::to_string(cMaxArchiveNesting) + " levels");
    path.push_back(&list);
    for (int32_t i = 0; i < list.Count(); ++i) {
        TObject* item = list.Item(i);
        if (!item) continue;
        if (!dynamic_cast<const TPersistentObject*>(item))
            throw EFilerException("TPersistentObjectList.WriteArchive: item " + std::to_string(i) + " is a " +
                                  item->ClassName() + ", not a TPersistentObject, and cannot be archived");
        if (auto* nested = dynamic_cast<const TPersistentObjectList*>(item)) CheckArchivable(*nested, path);
    }
    // Removes this list from the chain on the way back up, which is what lets a sibling refer to
    // it again.
    path.pop_back();
}

// Frees a list read from an archive with everything under it: nested lists do not free their
// items when destroyed.
void FreeCreatedTree(TPersistentObjectList& list) {
    // Nested lists are emptied first, while they are still alive; the FreeItems call below then
    // deletes the lists themselves.
    for (int32_t i = 0; i < list.Count(); ++i)
        if (auto* nested = dynamic_cast<TPersistentObjectList*>(list.Item(i))) FreeCreatedTree(*nested);
    list.FreeItems();
}

}  // namespace

TPersistentObjectList::~TPersistentObjectList() { ClearItems(); }

void TPersistentObjectList::SetGrowthDelta(int32_t delta) {
    Assert(delta > 0, "TPersistentObjectList.SetGrowthDelta: the growth delta must be positive");
    mGrowthDelta = delta;
}

TObject* TPersistentObjectList::Item(int32_t index) const {
    // Checked against the count, not the capacity: slots beyond mCount exist but are not items.
    if (index < 0 || index >= mCount) RaiseIndexError();
    return mItems[static_cast<size_t>(index)];
}

void TPersistentObjectList::SetItem(int32_t index, TObject* item) {
    if (index < 0 || index >= mCount) RaiseIndexError();
    // The previous pointer is overwritten, not deleted; an owner must free it beforehand.
    mItems[static_cast<size_t>(index)] = item;
}

int32_t TPersistentObjectList::AddItem(TObject* item) {
    // Growth is by a fixed step, so SetGrowthDelta's demand for a positive delta is what
    // guarantees a free slot here.
    if (mCount == Capacity()) SetItemCapacity(Capacity() + mGrowthDelta);
    mItems[static_cast<size_t>(mCount)] = item;
    return mCount++;
}

void TPersistentObjectList::SetItemCapacity(int32_t n) {
    Assert(n >= mCount, "TPersistentObjectList.SetItemCapacity: the capacity must not be below the count");
    if (n == Capacity()) return;
    mItems.resize(static_cast<size_t>(n), nullptr);
    // resize alone may keep the old storage, so this asks for the surplus to be released when the
    // capacity shrinks.
    mItems.shrink_to_fit();
}

void TPersistentObjectList::SetItemCount(int32_t n) {
    Assert(n >= 0, "TPersistentObjectList.SetItemCount: the count must not be negative");
    if (Capacity() < n) SetItemCapacity(n);
    // Lowering the count leaves old pointers in the slots above it. Clearing them when the count
    // grows again keeps those stale items from reappearing: after 5, then 2, then 5, slots 2 to 4
    // are null.
    if (n > mCount) std::fill(mItems.begin() + mCount, mItems.begin() + n, nullptr);
    mCount = n;
}

void TPersistentObjectList::ClearItems() {
    if (mItems.empty()) return;
    mCount = 0;
    // Swapping with an empty vector releases the storage, which clear() would not, so Capacity
    // drops along with the count.
    std::vector<TObject*>().swap(mItems);
}

// Deletes from the last item to the first, then drops the storage. The list must own its items and
// hold each pointer only once, since every slot is deleted separately.
void TPersistentObjectList::FreeItems() {
    for (int32_t i = mCount - 1; i >= 0; --i) {
        TObject* item = mItems[static_cast<size_t>(i)];
        // Cleared before the delete, so the slot does not hold a dangling pointer while the item's
        // destructor runs.
        mItems[static_cast<size_t>(i)] = nullptr;
        delete item;
    }
    ClearItems();
}

void TPersistentObjectList::RaiseIndexError() const { throw EListError("Invalid list index"); }

void TPersistentObjectList::AfterItemCreated(TObject*) {}

void TPersistentObjectList::WriteArchive(TVirtualWriter& writer) const {
    // Done by the outermost list only, because CheckArchivable already descends into nested lists;
    // repeating it at each level would walk the same lists again.
    if (writer.Nesting() == 0) {
        std::vector<const TPersistentObjectList*> path;
        CheckArchivable(*this, path);
    }
    TArchiveNesting nesting(writer);
    TPersistentObject::WriteArchive(writer);
    // The format version, which ReadArchive requires to be 0.
    writer.PutInteger(0);
    writer.PutListStart();
    // Classes in order of first appearance. A class is written by name once and by its index
    // afterwards: items of classes A, B, A are introduced by "A", "B" and 0. Each list has its own
    // table, so nested lists start again from an empty one.
    std::vector<const TClassInfo*> classes;
    for (int32_t i = 0; i < mCount; ++i) {
        const auto* item = dynamic_cast<const TPersistentObject*>(mItems[static_cast<size_t>(i)]);
        if (!item) {
            // An empty slot is a boolean followed by an integer. No item starts with a boolean
            // tag, so the reader can tell the two apart, and the item's position in the list is
            // kept.
            writer.PutBoolean(false);
            writer.PutInteger(0);
            continue;
        }
        const TClassInfo* cls = &item->ClassType();
        const auto known = std::find(classes.begin(), classes.end(), cls);
        if (known == classes.end()) {
            classes.push_back(cls);
            writer.PutText(cls->Name());
        } else {
            writer.PutInteger(static_cast<int32_t>(known - classes.begin()));
        }
        item->WriteArchive(writer);
    }
    writer.PutListEnd();
}

void TPersistentObjectList::ReadArchive(TVirtualReader& reader) {
    TArchiveNesting nesting(reader);
    // Reading replaces the content, so the current items are deleted before the version has been
    // checked; a failed load does not bring them back.
    FreeItems();
    TPersistentObject::ReadArchive(reader);
    const int32_t version = reader.GetInteger();
    if (version != 0) RaiseUnknownVersion(version);
    reader.GetListStart();
    std::vector<const TClassInfo*> classes;
    while (!reader.AtListEnd()) {
        // The tag decides what comes next: a string introduces a new class, an integer refers to
        // one already named, and a boolean marks an empty slot.
        const uint8_t tag = reader.PeekTag();
        if (tag == vaInt8 || tag == vaInt16 || tag == vaInt32 || tag == vaString || tag == vaLString) {
            const TClassInfo* cls = nullptr;
            if (tag == vaString || tag == vaLString) {
                cls = &FindClass(reader.GetText());
                if (!cls->InheritsFrom(TPersistentObject::StaticClass()))
                    throw EInvalidCast("Invalid class typecast: " + cls->Name() +
                                       " in an object list archive is not a TPersistentObject");
                // Appended in reading order, which reproduces the indices the writer assigned.
                classes.push_back(cls);
            } else {
                const int32_t index = reader.GetInteger();
                if (index < 0 || static_cast<size_t>(index) >= classes.size())
                    throw EFilerException("Broken ObjectList archive: class index " + std::to_string(index) +
                                          " is not in the class table");
                cls = classes[static_cast<size_t>(index)];
            }
            std::unique_ptr<TObject> created = cls->Create();
            auto* item = dynamic_cast<TPersistentObject*>(created.get());
            if (!item) throw EInvalidCast("Invalid class typecast: " + cls->Name() + " did not create a TPersistentObject");
            // Called before the item reads its data, so an override can prepare the new object
            // first.
            AfterItemCreated(item);
            try {
                item->ReadArchive(reader);
            } catch (...) {
                // A nested list that failed part-way holds objects this read created and nobody
                // else can reach: free them before the list itself goes.
                if (auto* list = dynamic_cast<TPersistentObjectList*>(item)) FreeCreatedTree(*list);
                throw;
            }
            AddItem(item);
            // Released only after AddItem returned: if growing the list throws, created still owns
            // the item and frees it.
            created.release();
        } else if (tag == vaFalse || tag == vaTrue) {
            reader.GetBoolean();
            // A stored address means nothing in this process: the slot stays, empty.
            reader.GetInteger();
            AddItem(nullptr);
        } else {
            throw Exception("Broken ObjectList archive");
        }
    }
    // Consumes the vaNull that AtListEnd only peeked at, so an enclosing list continues with its
    // next item.
    reader.GetListEnd();
}

}  // namespace tovaro

// Object archives: persistent objects that write and read their own content through an abstract
// writer/reader pair, the tagged binary encoding that implements the pair, and a polymorphic
// object list.
//
// A TPersistentObject archives itself to a stream, a file or a string, optionally behind a fixed
// signature. Writers and readers work on a stream they do not own and live only for one archive
// operation; the archive functions create and free them. TPersistentObjectList holds references
// it does not own: FreeItems frees them, destroying the list does not. Objects a list creates
// while reading an archive therefore belong to whoever owns the list, who frees them with
// FreeItems.
//
// Text in archives: engine strings are UTF-8. PutText writes a pure-ASCII string as a short
// (tag 6) or long (tag 12) string and any other string as a UTF-8 string (tag 20). GetText reads
// tags 6 and 12 as UTF-8 when the bytes are valid UTF-8 and as Windows-1252 otherwise (text
// written under a Western code page), tag 18 as UTF-16LE and tag 20 as UTF-8; a wide string
// with a broken surrogate pair or a tag 20 string that is not UTF-8 is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/Classes.h>
#include <tovaro/base/Streams.h>

namespace tovaro {

class TVirtualWriter;
class TVirtualReader;

// Writer and reader "classes": the virtual constructors the archive operations call. Null means
// the default (TBinaryWriter, TBinaryReader, or the object's DefaultWriterClass/ReaderClass).
using TVirtualWriterClass = std::unique_ptr<TVirtualWriter> (*)(TStream& stream);
using TVirtualReaderClass = std::unique_ptr<TVirtualReader> (*)(TStream& stream);

// The value tags of the binary encoding. Their numbers are part of the stored form.
enum TValueType : uint8_t {
    vaNull = 0,  // list end
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaFalse = 8,
    vaTrue = 9,
    vaLString = 12,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
};

// Nested archives (object lists inside object lists) deeper than this are refused, so that a
// hostile archive cannot exhaust the stack and a cyclic list cannot be written.
constexpr int cMaxArchiveNesting = 256;

// The writing half of an archive: what a TPersistentObject calls to write its content.
class TVirtualWriter : public TObject {
    TOVARO_CLASS(TVirtualWriter)
public:
    explicit TVirtualWriter(TStream& stream) : mStream(&stream) {}

    TStream& Stream() const { return *mStream; }

    virtual void PutBlock(const void* buffer, size_t count) = 0;
    virtual void PutInteger(int32_t value) = 0;
    virtual void PutBoolean(bool value) = 0;
    virtual void PutText(const std::string& value) = 0;
    virtual void PutFloat(long double value) = 0;
    virtual void PutListStart() = 0;
    virtual void PutListEnd() = 0;
    // Hands buffered bytes to the stream and reports a failure to write them. The archive
    // operations call it once the archive is complete; destroying a writer also flushes, but a
    // destructor cannot report.
    virtual void Flush() {}

    // Brackets a nested archive; raises EFilerException past cMaxArchiveNesting.
    void EnterNested();
    void LeaveNested() { --mNesting; }
    int Nesting() const { return mNesting; }

private:
    TStream* mStream;
    int mNesting = 0;
};

// The reading half of an archive, mirroring TVirtualWriter call for call.
class TVirtualReader : public TObject {
    TOVARO_CLASS(TVirtualReader)
public:
    explicit TVirtualReader(TStream& stream) : mStream(&stream) {}

    TStream& Stream() const { return *mStream; }

    virtual void GetBlock(void* buffer, size_t count) = 0;
    virtual uint8_t PeekTag() = 0;
    virtual int32_t GetInteger() = 0;
    virtual bool GetBoolean() = 0;
    virtual std::string GetText() = 0;
    virtual long double GetFloat() = 0;
    virtual void GetListStart() = 0;
    virtual void GetListEnd() = 0;
    virtual bool AtListEnd() = 0;
    // The bytes not yet consumed. A stored count is checked against it before anything is
    // allocated from the count.
    virtual int64_t BytesLeft();

    void EnterNested();
    void LeaveNested() { --mNesting; }

private:
    TStream* mStream;
    int mNesting = 0;
};

// Keeps a writer's or reader's nesting count balanced when an archive fails part-way.
template <class Filer>
class TArchiveNesting {
public:
    explicit TArchiveNesting(Filer& filer) : mFiler(filer) { mFiler.EnterNested(); }
    ~TArchiveNesting() { mFiler.LeaveNested(); }
    TArchiveNesting(const TArchiveNesting&) = delete;
    TArchiveNesting& operator=(const TArchiveNesting&) = delete;

private:
    Filer& mFiler;
};

// The tagged binary encoding, buffered 16384 bytes at a time.
class TBinaryWriter : public TVirtualWriter {
    TOVARO_CLASS(TBinaryWriter)
public:
    explicit TBinaryWriter(TStream& stream);
    ~TBinaryWriter() override;

    static std::unique_ptr<TVirtualWriter> Make(TStream& stream);

    void PutBlock(const void* buffer, size_t count) override;
    void PutInteger(int32_t value) override;
    void PutBoolean(bool value) override;
    // Raises EFilerException for a string that is not valid UTF-8 or is longer than 2^31 - 1
    // bytes, before writing any of it.
    void PutText(const std::string& value) override;
    void PutFloat(long double value) override;
    void PutListStart() override;
    void PutListEnd() override;
    void Flush() override;

private:
    void WriteBytes(const void* bytes, size_t count);
    void WriteTag(uint8_t tag) { WriteBytes(&tag, 1); }
    void WriteInt32(int32_t value);

    std::unique_ptr<uint8_t[]> mBuffer;
    size_t mUsed = 0;
};

// Reads the binary encoding. Malformed or truncated data raises EReadError (or
// EInvalidPropertyValue for a value of the wrong kind); nothing is read past the stream's end
// and no length is trusted beyond the bytes that remain.
class TBinaryReader : public TVirtualReader {
    TOVARO_CLASS(TBinaryReader)
public:
    explicit TBinaryReader(TStream& stream);
    // Gives back the bytes read ahead into the buffer, so the stream stands just after the
    // archive.
    ~TBinaryReader() override;

    static std::unique_ptr<TVirtualReader> Make(TStream& stream);

    void GetBlock(void* buffer, size_t count) override;
    uint8_t PeekTag() override;
    int32_t GetInteger() override;
    bool GetBoolean() override;
    std::string GetText() override;
    long double GetFloat() override;
    void GetListStart() override;
    void GetListEnd() override;
    bool AtListEnd() override;
    int64_t BytesLeft() override;

private:
    bool Fill();
    void ReadBytes(void* bytes, size_t count);
    uint8_t ReadByte();
    int32_t ReadInt32();
    // Reads a stored length and checks it against the bytes left (unitSize bytes per unit).
    size_t ReadLength(int64_t storedLength, size_t unitSize);
    int64_t ReadIntegerOfTag(uint8_t tag);

    std::unique_ptr<uint8_t[]> mBuffer;
    size_t mPos = 0;
    size_t mEnd = 0;
};

// The 10-byte 80-bit extended format (x87): 64-bit significand with an explicit integer bit,
// 15-bit exponent biased by 16383, sign; little-endian. Built from the value's arithmetic, not its
// memory, so it is right whatever long double is on the machine: values a narrower long double
// cannot hold read back as the nearest one it can (or an infinity, or zero).
void EncodeExtended(long double value, uint8_t out[10]);
long double DecodeExtended(const uint8_t in[10]);

class TPersistentObject : public TPersistent {
    TOVARO_CLASS(TPersistentObject)
public:
    TPersistentObject() = default;

    // From an object of exactly the same class: copies its archived content (written with
    // TBinaryWriter, read back with TBinaryReader). Otherwise the inherited assignment.
    void Assign(const TPersistent* source) override;

    // Bytes written before the content and checked when reading; empty for none.
    virtual std::string ArchiveSignature() const { return {}; }
    virtual TVirtualWriterClass DefaultWriterClass() const;
    virtual TVirtualReaderClass DefaultReaderClass() const;

    // A new instance of this object's class (its virtual constructor) assigned from this one.
    virtual std::unique_ptr<TPersistentObject> CloneObject() const;

    // Each class first calls its ancestor's, then writes its own version integer and content.
    virtual void WriteArchive(TVirtualWriter& writer) const;
    virtual void ReadArchive(TVirtualReader& reader);

    virtual void SaveArchiveToStream(TStream& stream, TVirtualWriterClass writerClass = nullptr) const;
    // Raises EInvalidFileSignature "Invalid file signature" when the signature differs.
    virtual void LoadArchiveFromStream(TStream& stream, TVirtualReaderClass readerClass = nullptr);
    virtual void SaveArchiveToFile(const std::string& fileName, TVirtualWriterClass writerClass = nullptr) const;
    virtual void LoadArchiveFromFile(const std::string& fileName, TVirtualReaderClass readerClass = nullptr);
    virtual std::string SaveArchiveToString(TVirtualWriterClass writerClass = nullptr) const;
    virtual void LoadArchiveFromString(const std::string& data, TVirtualReaderClass readerClass = nullptr);

    // EFilerException "<class> : unknown archive version <version>".
    [[noreturn]] void RaiseUnknownVersion(int32_t version) const;
};

// A list of object references archived polymorphically by class name. Slots may be empty.
class TPersistentObjectList : public TPersistentObject {
    TOVARO_CLASS(TPersistentObjectList)
public:
    TPersistentObjectList() = default;
    ~TPersistentObjectList() override;

    int32_t Count() const { return mCount; }
    int32_t Capacity() const { return static_cast<int32_t>(mItems.size()); }
    int32_t GrowthDelta() const { return mGrowthDelta; }
    void SetGrowthDelta(int32_t delta);

    // Range-checked; an index outside [0, Count) calls RaiseIndexError.
    TObject* Item(int32_t index) const;
    void SetItem(int32_t index, TObject* item);

    int32_t AddItem(TObject* item);
    // Asserts n >= Count: shrinking below the count would strand references.
    void SetItemCapacity(int32_t n);
    // New slots are empty.
    void SetItemCount(int32_t n);
    // Forgets the references without freeing them.
    virtual void ClearItems();
    // Frees the items from the last to the first, then ClearItems.
    virtual void FreeItems();
    // EListError "Invalid list index".
    [[noreturn]] virtual void RaiseIndexError() const;
    // Called for every item created while reading an archive, before the item reads its content.
    virtual void AfterItemCreated(TObject* item);

    // Raises EFilerException before writing anything when an item is not a TPersistentObject:
    // the stored form would hold a bare address that cannot be read back.
    void WriteArchive(TVirtualWriter& writer) const override;
    // Frees the current items first. When reading fails part-way, the items read so far stay.
    // An entry that stored a bare object address reads back as an empty slot.
    void ReadArchive(TVirtualReader& reader) override;

private:
    std::vector<TObject*> mItems;  // size() is the capacity
    int32_t mCount = 0;
    int32_t mGrowthDelta = 16;
};

}  // namespace tovaro

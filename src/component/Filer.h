// TFiler: what a class's DefineProperties(filer) talks to, to store values that are not
// published properties: custom values (DefineProperty) and binary blocks (DefineBinaryProperty,
// e.g. the 16-byte "Coordinates" and "Color").
//
// A reader and a writer each implement TFiler. While writing, the filer calls each defined
// property's writer when hasData is true; while reading, it calls the reader of the property whose
// name (case-insensitive) the stored form gives. The callbacks receive a value reader/writer or a
// byte stream that lives only during the call. Filers are created on the stack by the description
// reader and writer; nobody else owns them.
//
//   void TGLCoordinates::DefineProperties(TFiler& filer) {
//       TGLUpdateAbleObject::DefineProperties(filer);
//       filer.DefineBinaryProperty("Coordinates",
//           [this](TBinaryReadStream& s) { s.ReadBuffer(&mValue, 16); },  // short: EReadError
//           [this](TBinaryWriteStream& s) { s.WriteBuffer(&mValue, 16); }, true);
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <tovaro/base/Classes.h>
#include <tovaro/base/Streams.h>

namespace tovaro {

class TComponent;

// The kinds of values a stored form holds.
enum TValueKind : std::uint8_t {
    vkNull,        // nothing left, or `nil`
    vkInteger,     // 12, -7, $FF
    vkFloat,       // 0.1, 1e-38, -0
    vkString,      // 'text'
    vkIdent,       // an identifier, a dotted name, True, False
    vkSet,         // [a, b]
    vkBinary,      // {hex}
    vkList,        // ( values )
    vkCollection,  // <item ... end>
};

// Reads one stored value (or a list of them) for a DefineProperty reader. Each Read* raises
// EReadError naming the position in the stored form when the next value is of another kind or
// out of the type's range.
class TValueReader {
public:
    virtual ~TValueReader() = default;
    virtual TValueKind NextValue() const = 0;
    virtual std::int64_t ReadInteger() = 0;
    virtual float ReadSingle() = 0;
    virtual double ReadDouble() = 0;
    virtual std::string ReadString() = 0;
    virtual bool ReadBoolean() = 0;
    virtual std::string ReadIdent() = 0;
    virtual std::vector<std::uint8_t> ReadBinary() = 0;
    virtual void ReadListBegin() = 0;
    virtual bool EndOfList() const = 0;
    virtual void ReadListEnd() = 0;
};

// Writes one value (or a list of them) for a DefineProperty writer.
class TValueWriter {
public:
    virtual ~TValueWriter() = default;
    virtual void WriteInteger(std::int64_t value) = 0;
    virtual void WriteSingle(float value) = 0;
    virtual void WriteDouble(double value) = 0;
    virtual void WriteString(const std::string& value) = 0;
    virtual void WriteBoolean(bool value) = 0;
    virtual void WriteIdent(const std::string& value) = 0;
    virtual void WriteBinary(std::span<const std::uint8_t> bytes) = 0;
    virtual void WriteListBegin() = 0;
    virtual void WriteListEnd() = 0;
};

// The bytes of one binary property, as a read-only stream over them (so a reader may hand it to
// anything that reads a TStream, such as a TBinaryReader).
class TBinaryReadStream : public TStream {
    TOVARO_CLASS(TBinaryReadStream)
public:
    explicit TBinaryReadStream(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}
    std::span<const std::uint8_t> Bytes() const { return mBytes; }
    std::int64_t Remaining() const { return static_cast<std::int64_t>(mBytes.size()) - mPosition; }

    std::int64_t Read(void* buffer, std::int64_t count) override;
    // The stored bytes are not changed through the stream: raises EStreamError.
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(mBytes.size()); }
    void SetSize(std::int64_t newSize) override;

private:
    std::span<const std::uint8_t> mBytes;
    std::int64_t mPosition = 0;
};

// Collects the bytes of one binary property.
class TBinaryWriteStream : public TMemoryStream {
    TOVARO_CLASS(TBinaryWriteStream)
public:
    std::vector<std::uint8_t> Bytes() {
        return std::vector<std::uint8_t>(Memory(), Memory() + Size());
    }
};

using TReaderProc = std::function<void(TValueReader& reader)>;
using TWriterProc = std::function<void(TValueWriter& writer)>;
using TBinaryReadProc = std::function<void(TBinaryReadStream& stream)>;
using TBinaryWriteProc = std::function<void(TBinaryWriteStream& stream)>;

class TFiler {
public:
    virtual ~TFiler() = default;

    // A value that is not a published property. hasData tells the writer whether to store it;
    // either callback may be empty (a reader-only property is never written).
    virtual void DefineProperty(const std::string& name, const TReaderProc& readData,
                                const TWriterProc& writeData, bool hasData) = 0;
    // A block of bytes, stored as {hex}.
    virtual void DefineBinaryProperty(const std::string& name, const TBinaryReadProc& readData,
                                      const TBinaryWriteProc& writeData, bool hasData) = 0;

    // The component whose description is being read or written: references and event handlers
    // are named relative to it.
    TComponent* Root() const { return mRoot; }
    bool IsReading() const { return mReading; }
    bool IsWriting() const { return !mReading; }

protected:
    TFiler(TComponent* root, bool reading) : mRoot(root), mReading(reading) {}

private:
    TComponent* mRoot;
    bool mReading;
};

}  // namespace tovaro

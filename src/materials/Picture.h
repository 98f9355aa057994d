// TPicture: a picture read from a PNG, JPEG or BMP file (or from the same bytes in memory),
// decoded into 8-bit RGB or RGBA rows, top row first. Texture images hold one to fill the
// 32-bit bitmaps they upload; the image that owns the picture frees it.
//
// The picture keeps the encoded bytes it was read from next to the decoded pixels, so that
// saving it or storing it with a description gives back exactly the file that was read: nothing
// is re-encoded and nothing is lost. The encoded bytes are its content; the decoded pixels are
// made from them and may be let go (ReleasePixels, once a texture has its own copy), to be
// decoded again when they are next asked for. A file name is only ever opened for reading or
// writing, never interpreted.
//
// Bad input (truncated, corrupted, huge or hostile data, or a format we do not read) raises
// ETexture naming the file, or "<memory>", and the cause; the picture then keeps what it held
// before. No picture larger than 16384 pixels a side or 64 M pixels is ever allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/Classes.h>
#include <tovaro/base/Events.h>
#include <tovaro/materials/PictureCodecs.h>

namespace tovaro {

class TPicture : public TPersistent {
    TOVARO_CLASS(TPicture)
public:
    TPicture();
    ~TPicture() override;

    // Reads and decodes the file; the format is told by the file's first bytes, not its name.
    void LoadFromFile(const std::string& fileName);
    // Decodes an encoded file held in memory; sourceName names it in error messages.
    void LoadFromMemory(const void* data, size_t size, const std::string& sourceName = "<memory>");
    // Writes the encoded bytes the picture was read from. An empty picture raises ETexture.
    void SaveToFile(const std::string& fileName) const;

    // The stored form used by descriptions: a format tag and the encoded bytes (see Picture.cpp).
    // ReadData takes back exactly what WriteData appended; bad data raises ETexture.
    void WriteData(std::vector<uint8_t>& out) const;
    void ReadData(const uint8_t* data, size_t size);
    // The same stored form as the binary property "Data" of descriptions; an empty picture
    // stores nothing.
    void DefineProperties(TFiler& filer) override;

    // Copies another picture, or empties this one for a null source.
    void Assign(const TPersistent* source) override;
    void Clear();

    bool IsEmpty() const { return mWidth == 0; }
    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    bool HasAlpha() const { return mHasAlpha; }
    // 4 with alpha (RGBA), 3 without (RGB).
    int BytesPerPixel() const { return mHasAlpha ? 4 : 3; }
    size_t RowBytes() const { return size_t(mWidth) * size_t(BytesPerPixel()); }
    // Row 0 is the top row. Null for an empty picture. Decodes again after ReleasePixels.
    const uint8_t* Pixels() const;
    const uint8_t* ScanLine(int32_t row) const;
    // Frees the decoded pixels; the content (size, format, encoded bytes) stays and nothing
    // changes for a reader but the time the next Pixels or ScanLine takes.
    void ReleasePixels();
    bool HoldsPixels() const { return mPixels != nullptr; }
    TPictureFormat Format() const { return mFormat; }
    const std::vector<uint8_t>& EncodedData() const { return mEncoded; }

    // Called with the picture as sender after every change of content.
    const TNotifyEvent& OnChange() const { return mOnChange; }
    void SetOnChange(const TNotifyEvent& handler) { mOnChange = handler; }

protected:
    virtual void Changed();

private:
    // Decodes first and only then replaces the content, so a failure leaves the picture as it was.
    void Decode(std::vector<uint8_t> encoded, const std::string& sourceName);

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    bool mHasAlpha = false;
    TPictureFormat mFormat = pfNone;
    // Made from mEncoded again when released.
    mutable std::unique_ptr<uint8_t[]> mPixels;
    std::vector<uint8_t> mEncoded;
    TNotifyEvent mOnChange;
};

}  // namespace tovaro

// The image sources of a texture: a polymorphic TGLTextureImage chosen by class (a blank image of
// a given size, a picture stored with the description, a picture read from a named file, a
// six-picture cube map), and the process-wide registry of these classes through which a stored
// description names them (the texture's ImageClassName).
//
// A texture owns exactly one image and reports each change of it upwards; an image may also live
// on its own (no owning texture) as the value handed to TGLTexture::SetImage. While an upload
// runs, the image owns the TGLBitmap32 it hands out from AcquireBitmap32 until ReleaseBitmap32.
// File names are only ever opened, never interpreted. Interactive editing (EditImage) is the
// only place that opens dialogs (component/Dialogs.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/Events.h>
#include <tovaro/core/GLUpdateAbleObject.h>
#include <tovaro/gl/GLTypes.h>

namespace tovaro {

class TGLTexture;
class TGLBitmap32;
class TPicture;

// (sender, file name by reference): the handler may replace the name before the file is read.
using TTextureNeededEvent = TEvent<TObject*, std::string&>;

class TGLTextureImage : public TGLUpdateAbleObject {
    TOVARO_CLASS(TGLTextureImage)
public:
    // owner may be null for an image that belongs to no texture.
    explicit TGLTextureImage(TGLTexture* owner);
    ~TGLTextureImage() override;

    TGLTexture* OwnerTexture() const { return mOwnerTexture; }

    // Marks the owning texture's image as changed and signals through it.
    void SignalChange(TObject* sender) override;

    virtual int32_t ImageWidth() const = 0;
    virtual int32_t ImageHeight() const = 0;
    // Display name and description for editing tools.
    virtual std::string KindName() const = 0;
    virtual std::string KindDescription() const { return KindName(); }
    virtual GLenum TextureTarget() const;

    // The RGBA buffer to upload for target, owned by the image until ReleaseBitmap32; null or
    // empty when there is nothing to upload.
    virtual TGLBitmap32* AcquireBitmap32(GLenum target) = 0;
    virtual void ReleaseBitmap32() {}

    // Interactive editing through the dialogs; true when something changed.
    virtual bool EditImage();
    virtual void SaveImageToFile(const std::string& fileName);
    // The base only lets the texture-needed handler see the name.
    virtual void LoadImageFromFile(const std::string& fileName);
    // Drops the cached bitmap and reports the change.
    virtual void InvalidateImage();

    const TTextureNeededEvent& OnTextureNeeded() const { return mOnTextureNeeded; }
    void SetOnTextureNeeded(const TTextureNeededEvent& handler) { mOnTextureNeeded = handler; }

protected:
    // Lets the texture-needed handler replace fileName.
    void DoTextureNeeded(std::string& fileName);

private:
    TGLTexture* mOwnerTexture;
    TTextureNeededEvent mOnTextureNeeded;
};

// Width x Height pixels of undefined content: a target for textures filled by other means
// (a rendered frame copied in, say).
class TGLBlankImage : public TGLTextureImage {
    TOVARO_CLASS(TGLBlankImage)
public:
    explicit TGLBlankImage(TGLTexture* owner);
    ~TGLBlankImage() override;

    void Assign(const TPersistent* source) override;

    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    // Values of 0 or less become 1.
    void SetWidth(int32_t value);
    void SetHeight(int32_t value);

    int32_t ImageWidth() const override { return mWidth; }
    int32_t ImageHeight() const override { return mHeight; }
    std::string KindName() const override;
    std::string KindDescription() const override;
    TGLBitmap32* AcquireBitmap32(GLenum target) override;
    void ReleaseBitmap32() override;

    // Asks for "W x H"; false when cancelled or without an "x".
    bool EditImage() override;
    // The text form "[BlankImage]\r\nWidth=W\r\nHeight=H".
    void SaveImageToFile(const std::string& fileName) override;
    void LoadImageFromFile(const std::string& fileName) override;

private:
    int32_t mWidth = 256;
    int32_t mHeight = 256;
    std::unique_ptr<TGLBitmap32> mBitmap;
};

// An image filled from one picture, created on first use; every change of the picture
// invalidates the image.
class TGLPictureImage : public TGLTextureImage {
    TOVARO_CLASS(TGLPictureImage)
public:
    explicit TGLPictureImage(TGLTexture* owner);
    ~TGLPictureImage() override;

    // Accepts a persistent image (its picture is copied) or a picture; other sources go to the
    // base assignment.
    void Assign(const TPersistent* source) override;

    TPicture* Picture() const;
    // The picture takes value's content.
    void SetPicture(const TPicture* value);

    int32_t ImageWidth() const override;
    int32_t ImageHeight() const override;
    TGLBitmap32* AcquireBitmap32(GLenum target) override;
    void ReleaseBitmap32() override;

protected:
    bool HasPicture() const { return mPicture != nullptr; }
    // Empties the picture without the change reaching the image.
    void ClearPictureQuietly();
    // Loads the picture from a file without the change reaching the image.
    void LoadPictureQuietly(const std::string& fileName);

private:
    void PictureChanged(TObject* sender);

    mutable std::unique_ptr<TPicture> mPicture;
    std::unique_ptr<TGLBitmap32> mBitmap;
};

// A picture kept with the description: its encoded bytes are the binary property
// "Picture.Data".
class TGLPersistentImage : public TGLPictureImage {
    TOVARO_CLASS(TGLPersistentImage)
public:
    explicit TGLPersistentImage(TGLTexture* owner);
    ~TGLPersistentImage() override;

    std::string KindName() const override;
    std::string KindDescription() const override;

    // Opens the picture-file dialog and loads the chosen file.
    bool EditImage() override;
    void SaveImageToFile(const std::string& fileName) override;
    // ETexture "Could not open file: <name>" when the file does not exist; the picture is then
    // left as it was.
    void LoadImageFromFile(const std::string& fileName) override;
};

// A picture read, on first use, from the file PictureFileName names.
class TGLPicFileImage : public TGLPictureImage {
    TOVARO_CLASS(TGLPicFileImage)
public:
    explicit TGLPicFileImage(TGLTexture* owner);
    ~TGLPicFileImage() override;

    // From another file image: only the name, without a change report; a different name drops
    // the picture read for the old one.
    void Assign(const TPersistent* source) override;

    const std::string& PictureFileName() const { return mPictureFileName; }
    void SetPictureFileName(const std::string& value);

    std::string KindName() const override;
    std::string KindDescription() const override;
    // Loads the file when the picture is empty. A missing file raises ETexture "Could not open
    // file: <name>" with the name looked for; PictureFileName is kept.
    TGLBitmap32* AcquireBitmap32(GLenum target) override;

    bool EditImage() override;
    // Writes the file name as the whole content of fileName.
    void SaveImageToFile(const std::string& fileName) override;
    // A small file without zero bytes holds the name of the picture file; anything else is the
    // picture file itself.
    void LoadImageFromFile(const std::string& fileName) override;
    // Also empties the picture, so the file is read again on the next upload.
    void InvalidateImage() override;

private:
    std::string mPictureFileName;
};

// The six faces of a cube map, indexed 0 to 5 in the order +X, -X, +Y, -Y, +Z, -Z.
enum TGLCubeMapTarget : uint8_t {
    cmtPX,
    cmtNX,
    cmtPY,
    cmtNY,
    cmtPZ,
    cmtNZ,
};
inline constexpr int cCubeMapFaceCount = 6;

// A cube-map texture image: six pictures, one per face, uploaded to the six cube-map targets.
class TGLCubeMapImage : public TGLTextureImage {
    TOVARO_CLASS(TGLCubeMapImage)
public:
    explicit TGLCubeMapImage(TGLTexture* owner);
    ~TGLCubeMapImage() override;

    // From another cube map: the six pictures.
    void Assign(const TPersistent* source) override;

    TPicture* Picture(TGLCubeMapTarget face) const;
    // The face that belongs to a GL cube-map face target; any other target gives +X.
    static TGLCubeMapTarget FaceOfTarget(GLenum target);

    // Those of picture 0.
    int32_t ImageWidth() const override;
    int32_t ImageHeight() const override;
    std::string KindName() const override;
    GLenum TextureTarget() const override;
    // Rebuilt from the face's picture on every call, rows kept top-down.
    TGLBitmap32* AcquireBitmap32(GLenum target) override;
    void ReleaseBitmap32() override;

    // Not supported: they only say so.
    bool EditImage() override;
    void SaveImageToFile(const std::string& fileName) override;
    void LoadImageFromFile(const std::string& fileName) override;

    // Every face that holds a picture is kept with the description as a binary property
    // "PicturePX", "PictureNX", "PicturePY", "PictureNY", "PicturePZ", "PictureNZ".
    void DefineProperties(TFiler& filer) override;

private:
    void PictureChanged(TObject* sender);

    std::array<std::unique_ptr<TPicture>, cCubeMapFaceCount> mPictures;
    std::unique_ptr<TGLBitmap32> mBitmap;
};

// The image-class registry: image classes in registration order, with their display name and
// description for editing tools. TGLBlankImage, TGLPersistentImage, TGLPicFileImage and
// TGLCubeMapImage are registered at start-up, in that order.
struct TGLTextureImageClassInfo {
    const TClassInfo* classInfo;
    std::string kindName;
    std::string kindDescription;
};

// Registering a class a second time changes nothing. The class must derive from
// TGLTextureImage and have a virtual constructor (assertion failure otherwise).
void RegisterGLTextureImageClass(const TClassInfo& imageClass, const std::string& kindName,
                                 const std::string& kindDescription);
// The first registered class whose class name equals name exactly, or null.
const TClassInfo* FindImageClass(const std::string& name);
const std::vector<TGLTextureImageClassInfo>& RegisteredImageClasses();

}  // namespace tovaro

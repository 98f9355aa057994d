/*
 * Supplies the pixels a texture uploads and tells the texture when they are out of date. An upload
 * calls AcquireBitmap32, which builds a TGLBitmap32 from a plain size or from a picture, and
 * ReleaseBitmap32 frees it. Changes travel the other way: a picture's change handler calls
 * PictureChanged, InvalidateImage drops the buffer, and the owning texture is notified. Code that
 * must not set off that chain takes the handler off for a while or holds the update count above
 * zero. The concrete classes are also entered at start-up in a registry that is searched by class
 * name.
 */
#include <tovaro/materials/GLTextureImage.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>

#include <tovaro/base/Assert.h>
#include <tovaro/component/Dialogs.h>
#include <tovaro/component/Filer.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/core/GLMisc.h>
#include <tovaro/gl/GLConstants.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/materials/GLTexture.h>
#include <tovaro/materials/Picture.h>

namespace tovaro {

namespace {

// One instantiation per concrete class is its factory in the registrations below.
// RegisterGLTextureImageClass refuses a class without a factory.
template <class T>
TObject* CreateImage(TObject* owner) {
    return new T(CheckedCast<TGLTexture>(owner));
}

// An existing regular file (or a link to one). The name is handed to the system as it is.
bool FileExists(const std::string& fileName) {
    // With an error code passed in, a failed lookup gives false instead of throwing, so callers
    // have a single "missing" case.
    std::error_code ec;
    return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

[[noreturn]] void RaiseMissingFile(const std::string& fileName) {
    throw ETexture("Could not open file: " + fileName);
}

// Text made only of blanks gives an empty string. For " 64 " first is 1 and last is 2, so two
// characters from index 1 are kept: "64".
std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    std::size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// A whole decimal int32, or nothing.
bool ParseInt(const std::string& text, int32_t& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars does not accept a leading plus sign, so it is skipped here.
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // Trailing text is a failure, but value may be written by then: "64px" stores 64 and returns
    // false. Callers must not use value after a false result.
    return ec == std::errc() && ptr == end && begin != end;
}

constexpr const char* kPersistentImageDescription =
    "Image data is kept in its own file format with the other resources of the description, "
    "and embedded in the executable at run time.";

constexpr const char* kNotSupported = "Not supported... yet";

// Indexed by TGLCubeMapTarget, so the order must follow that enum. These are the property names
// found in stored descriptions; a renamed entry would no longer match data already saved.
const char* const kCubeFaceNames[cCubeMapFaceCount] = {"PicturePX", "PictureNX", "PicturePY",
                                                       "PictureNY", "PicturePZ", "PictureNZ"};

}  // namespace

TOVARO_REGISTER_ABSTRACT(TGLTextureImage, TGLUpdateAbleObject)
TOVARO_REGISTER_CLASS_FACTORY(TGLBlankImage, TGLTextureImage, &CreateImage<TGLBlankImage>)
TOVARO_REGISTER_ABSTRACT(TGLPictureImage, TGLTextureImage)
TOVARO_REGISTER_CLASS_FACTORY(TGLPersistentImage, TGLPictureImage, &CreateImage<TGLPersistentImage>)
TOVARO_REGISTER_CLASS_FACTORY(TGLPicFileImage, TGLPictureImage, &CreateImage<TGLPicFileImage>)
TOVARO_REGISTER_CLASS_FACTORY(TGLCubeMapImage, TGLTextureImage, &CreateImage<TGLCubeMapImage>)

TOVARO_PUBLISHED(TGLBlankImage) {
    // Both defaults equal the initial values of mWidth and mHeight in the class; change them
    // together.
    props.Integer("Width", &TGLBlankImage::Width, &TGLBlankImage::SetWidth).Default(256);
    props.Integer("Height", &TGLBlankImage::Height, &TGLBlankImage::SetHeight).Default(256);
}

TOVARO_PUBLISHED(TGLPersistentImage) {
    props.Object("Picture", &TGLPersistentImage::Picture, &TGLPersistentImage::SetPicture);
}

TOVARO_PUBLISHED(TGLPicFileImage) {
    props.String("PictureFileName", &TGLPicFileImage::PictureFileName, &TGLPicFileImage::SetPictureFileName);
}

// ---------------------------------------------------------------------------------------------
// TGLTextureImage

TGLTextureImage::TGLTextureImage(TGLTexture* owner) : TGLUpdateAbleObject(owner), mOwnerTexture(owner) {}

TGLTextureImage::~TGLTextureImage() = default;

// Says nothing while an update is open or when the image has no texture. The texture is told that
// its image changed before it passes the signal on.
void TGLTextureImage::SignalChange(TObject*) {
    if (!mOwnerTexture || UpdateCount() != 0) return;
    mOwnerTexture->NotifyImageChange();
    mOwnerTexture->SignalChange(this);
}

GLenum TGLTextureImage::TextureTarget() const { return GL_TEXTURE_2D; }

bool TGLTextureImage::EditImage() { return false; }

void TGLTextureImage::SaveImageToFile(const std::string&) {}

// The handler may rewrite the name, so it gets a copy; the caller's string stays as it was.
void TGLTextureImage::LoadImageFromFile(const std::string& fileName) {
    std::string name = fileName;
    DoTextureNeeded(name);
}

// The buffer goes first, so that whoever reacts to the notification gets a fresh one from
// AcquireBitmap32. Pointers acquired earlier are dead after this call. The texture is marked here
// directly because SignalChange returns early while an update is open.
void TGLTextureImage::InvalidateImage() {
    ReleaseBitmap32();
    if (mOwnerTexture) mOwnerTexture->NotifyImageChange();
    SignalChange(this);
}

void TGLTextureImage::DoTextureNeeded(std::string& fileName) {
    if (mOnTextureNeeded) mOnTextureNeeded(this, fileName);
}

// ---------------------------------------------------------------------------------------------
// TGLBlankImage

TGLBlankImage::TGLBlankImage(TGLTexture* owner) : TGLTextureImage(owner) {}

TGLBlankImage::~TGLBlankImage() = default;

// Copies the members directly instead of using the setters, so a new width and height cause one
// invalidation, not two.
void TGLBlankImage::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLBlankImage*>(source)) {
        mWidth = other->mWidth;
        mHeight = other->mHeight;
        InvalidateImage();
        return;
    }
    TGLTextureImage::Assign(source);
}

void TGLBlankImage::SetWidth(int32_t value) {
    // Clamped before the comparison: -5 becomes 1, and if the width is already 1 nothing is
    // invalidated. The upper limit is checked before mWidth is touched.
    value = std::max(value, 1);
    CheckAtMost(*this, "Width", value, kMaxPixelBufferSide);
    if (value == mWidth) return;
    mWidth = value;
    InvalidateImage();
}

void TGLBlankImage::SetHeight(int32_t value) {
    value = std::max(value, 1);
    CheckAtMost(*this, "Height", value, kMaxPixelBufferSide);
    if (value == mHeight) return;
    mHeight = value;
    InvalidateImage();
}

std::string TGLBlankImage::KindName() const { return "Blank Image"; }

std::string TGLBlankImage::KindDescription() const { return "Blank Image (Width x Height)"; }

TGLBitmap32* TGLBlankImage::AcquireBitmap32(GLenum) {
    if (!mBitmap) {
        // Kept local until both sizes are set: if a setter throws, mBitmap stays null and the next
        // call starts over.
        auto bitmap = std::make_unique<TGLBitmap32>();
        bitmap->SetBitmapWidth(mWidth);
        bitmap->SetBitmapHeight(mHeight);
        mBitmap = std::move(bitmap);
    }
    return mBitmap.get();
}

void TGLBlankImage::ReleaseBitmap32() { mBitmap.reset(); }

bool TGLBlankImage::EditImage() {
    // Large enough for any two int32 values: 11 characters each, 3 for " x " and the terminator
    // make 26.
    char current[32];
    std::snprintf(current, sizeof current, "%d x %d", int(mWidth), int(mHeight));
    std::optional<std::string> answer = AskText("Blank Image", "Enter size", current);
    if (!answer) return false;
    // Only a lower-case x separates the sizes. In "512 x 256" it is at index 4, leaving "512 " and
    // " 256" to be trimmed and parsed.
    std::size_t x = answer->find('x');
    if (x == std::string::npos) {
        ShowInformation("Invalid size");
        return false;
    }
    int32_t w = 256, h = 256;
    // A side that does not parse becomes 256, so "1024 x" gives 1024 by 256. The reset is needed
    // because ParseInt may have stored the leading digits of a bad number.
    if (!ParseInt(Trim(answer->substr(0, x)), w)) w = 256;
    if (!ParseInt(Trim(answer->substr(x + 1)), h)) h = 256;
    SetWidth(w);
    SetHeight(h);
    return true;
}

void TGLBlankImage::SaveImageToFile(const std::string& fileName) {
    WriteStringToFile(fileName, "[BlankImage]\r\nWidth=" + std::to_string(mWidth) +
                                    "\r\nHeight=" + std::to_string(mHeight));
}

// Reads the text SaveImageToFile writes. Lines without "=" (such as the section line) and unknown
// keys are skipped, and a key that is absent keeps the current size. If a key is repeated, the
// last one counts.
void TGLBlankImage::LoadImageFromFile(const std::string& fileName) {
    std::string name = fileName;
    DoTextureNeeded(name);
    if (!FileExists(name)) RaiseMissingFile(name);
    std::istringstream lines(ReadStringFromFile(name));
    int32_t width = mWidth, height = mHeight;
    for (std::string line; std::getline(lines, line);) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        if (key != "Width" && key != "Height") continue;
        int32_t value = 0;
        // std::getline removes only the line feed, so "Width=128\r\n" leaves "128\r" here; Trim
        // takes off the carriage return, which ParseInt would reject.
        if (!ParseInt(Trim(line.substr(eq + 1)), value))
            throw EConvertError("'" + Trim(line.substr(eq + 1)) + "' is not a valid integer value (" + key +
                                " in " + name + ")");
        (key == "Width" ? width : height) = std::max(value, 1);
    }
    // Stored only after the whole file has been read, so a bad number throws with both sizes
    // unchanged.
    mWidth = width;
    mHeight = height;
}

// ---------------------------------------------------------------------------------------------
// TGLPictureImage

TGLPictureImage::TGLPictureImage(TGLTexture* owner) : TGLTextureImage(owner) {}

TGLPictureImage::~TGLPictureImage() = default;

void TGLPictureImage::Assign(const TPersistent* source) {
    if (auto* image = dynamic_cast<const TGLPersistentImage*>(source)) {
        // An image assigned to itself has nothing to copy. Otherwise the copy goes into the
        // existing picture object, which keeps its change handler.
        if (image != this) Picture()->Assign(image->Picture());
        return;
    }
    if (auto* picture = dynamic_cast<const TPicture*>(source)) {
        Picture()->Assign(picture);
        return;
    }
    TGLTextureImage::Assign(source);
}

// Creates the picture on first request, even through a const image, which is why mPicture is
// mutable. The handler is bound here once; the const_cast is needed because a change to the
// picture must be able to invalidate the image.
TPicture* TGLPictureImage::Picture() const {
    if (!mPicture) {
        mPicture = std::make_unique<TPicture>();
        mPicture->SetOnChange(TNotifyEvent::Bind<&TGLPictureImage::PictureChanged>(
            const_cast<TGLPictureImage*>(this)));
    }
    return mPicture.get();
}

void TGLPictureImage::SetPicture(const TPicture* value) { Picture()->Assign(value); }

// Reads mPicture directly, so asking for a size neither creates a picture nor makes a
// TGLPicFileImage load its file; without a picture the size is 0.
int32_t TGLPictureImage::ImageWidth() const { return mPicture ? mPicture->Width() : 0; }

int32_t TGLPictureImage::ImageHeight() const { return mPicture ? mPicture->Height() : 0; }

TGLBitmap32* TGLPictureImage::AcquireBitmap32(GLenum) {
    if (!mBitmap) {
        // Becomes mBitmap only after the conversion has succeeded; an exception leaves no
        // half-filled buffer to be handed out later.
        auto bitmap = std::make_unique<TGLBitmap32>();
        // Filling the bitmap only reads the picture; nothing may report a change meanwhile.
        bitmap->Assign(Picture());
        // The bitmap is uploaded next: from then on the texture object holds the pixels, and the
        // picture keeps only its encoded bytes (it decodes again if it is ever asked).
        Picture()->ReleasePixels();
        mBitmap = std::move(bitmap);
    }
    return mBitmap.get();
}

void TGLPictureImage::ReleaseBitmap32() { mBitmap.reset(); }

// The handler has to be off during Clear: PictureChanged calls InvalidateImage, which in
// TGLPicFileImage calls this method again. With no picture yet there is nothing to clear, and none
// is created.
void TGLPictureImage::ClearPictureQuietly() {
    if (!mPicture) return;
    TNotifyEvent handler = mPicture->OnChange();
    mPicture->SetOnChange({});
    mPicture->Clear();
    mPicture->SetOnChange(handler);
}

// With the handler on, a change reported by the load would reach TGLPicFileImage::InvalidateImage,
// which empties the very picture being loaded. The handler is put back on failure too; otherwise
// later changes would no longer reach the image.
void TGLPictureImage::LoadPictureQuietly(const std::string& fileName) {
    TPicture* picture = Picture();
    TNotifyEvent handler = picture->OnChange();
    picture->SetOnChange({});
    try {
        picture->LoadFromFile(fileName);
    } catch (...) {
        picture->SetOnChange(handler);
        throw;
    }
    picture->SetOnChange(handler);
}

// InvalidateImage is virtual, so a derived class adds its own clean-up to every reported change.
void TGLPictureImage::PictureChanged(TObject*) { InvalidateImage(); }

// ---------------------------------------------------------------------------------------------
// TGLPersistentImage

TGLPersistentImage::TGLPersistentImage(TGLTexture* owner) : TGLPictureImage(owner) {}

TGLPersistentImage::~TGLPersistentImage() = default;

std::string TGLPersistentImage::KindName() const { return "Persistent Image"; }

std::string TGLPersistentImage::KindDescription() const { return kPersistentImageDescription; }

bool TGLPersistentImage::EditImage() {
    std::string fileName;
    if (!PickPictureFile(fileName)) return false;
    // Loads with the change handler in place, so the buffer made from the previous picture is
    // dropped.
    Picture()->LoadFromFile(fileName);
    SignalChange(this);
    return true;
}

void TGLPersistentImage::SaveImageToFile(const std::string& fileName) { Picture()->SaveToFile(fileName); }

void TGLPersistentImage::LoadImageFromFile(const std::string& fileName) {
    std::string name = fileName;
    DoTextureNeeded(name);
    // A failed load leaves the picture as it was: the error must not also cost the image.
    if (!FileExists(name)) RaiseMissingFile(name);
    // The name tested and loaded is the one the handler left in the copy, not necessarily the
    // caller's.
    Picture()->LoadFromFile(name);
}

// ---------------------------------------------------------------------------------------------
// TGLPicFileImage

TGLPicFileImage::TGLPicFileImage(TGLTexture* owner) : TGLPictureImage(owner) {}

TGLPicFileImage::~TGLPicFileImage() = default;

void TGLPicFileImage::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLPicFileImage*>(source)) {
        // Equal names, self-assignment included, keep the picture that is already loaded.
        if (other->mPictureFileName == mPictureFileName) return;
        mPictureFileName = other->mPictureFileName;
        // Copying a name reports no change, but the picture of the old name must not stay on
        // show: it is dropped and the next upload reads the new file.
        ClearPictureQuietly();
        ReleaseBitmap32();
        if (OwnerTexture()) OwnerTexture()->NotifyImageChange();
        return;
    }
    TGLPictureImage::Assign(source);
}

// Opens no file: the new name is read at the next AcquireBitmap32. Setting the same name again
// does nothing; to reread a file whose content changed, call InvalidateImage.
void TGLPicFileImage::SetPictureFileName(const std::string& value) {
    if (value == mPictureFileName) return;
    mPictureFileName = value;
    InvalidateImage();
}

std::string TGLPicFileImage::KindName() const { return "PicFile Image"; }

std::string TGLPicFileImage::KindDescription() const { return "Image data is retrieved from a file."; }

TGLBitmap32* TGLPicFileImage::AcquireBitmap32(GLenum target) {
    // The file is read only while the picture is empty, so later uploads reuse what was loaded.
    // With no name set, the empty picture goes on to the base method.
    if (Picture()->IsEmpty() && !mPictureFileName.empty()) {
        // The handler changes only this copy. PictureFileName keeps its value, so the handler is
        // asked again at the next load.
        std::string name = mPictureFileName;
        DoTextureNeeded(name);
        // The name stays: a file that is missing now may be there on the next change, and the
        // stored description must not lose it.
        if (!FileExists(name)) {
            ClearPictureQuietly();
            RaiseMissingFile(name);
        }
        // Must be the quiet load, because this runs in the middle of an upload and a change report
        // would invalidate the image being built.
        LoadPictureQuietly(name);
    }
    return TGLPictureImage::AcquireBitmap32(target);
}

bool TGLPicFileImage::EditImage() {
    std::optional<std::string> answer = AskText("PicFile Image", "Enter filename", mPictureFileName);
    if (!answer || *answer == mPictureFileName) return false;
    SetPictureFileName(*answer);
    return true;
}

void TGLPicFileImage::SaveImageToFile(const std::string& fileName) {
    WriteStringToFile(fileName, mPictureFileName);
}

void TGLPicFileImage::LoadImageFromFile(const std::string& fileName) {
    std::string resolved = fileName;
    DoTextureNeeded(resolved);
    if (!FileExists(fileName)) RaiseMissingFile(fileName);
    // A file this small is taken for a text file naming the picture, unless it holds a zero
    // byte, which no name does.
    if (FileSizeOf(fileName) >= 512) {
        SetPictureFileName(fileName);
        return;
    }
    std::string content = ReadStringFromFile(fileName);
    SetPictureFileName(content.find('\0') == std::string::npos ? content : fileName);
}

// The picture is emptied before the base reports the change, so an upload started by that report
// reads the file again instead of using the old picture.
void TGLPicFileImage::InvalidateImage() {
    ClearPictureQuietly();
    TGLPictureImage::InvalidateImage();
}

// ---------------------------------------------------------------------------------------------
// TGLCubeMapImage

TGLCubeMapImage::TGLCubeMapImage(TGLTexture* owner) : TGLTextureImage(owner) {
    // All six pictures exist from here on and are never replaced, so the other methods use them
    // without a null check.
    for (auto& picture : mPictures) {
        picture = std::make_unique<TPicture>();
        picture->SetOnChange(TNotifyEvent::Bind<&TGLCubeMapImage::PictureChanged>(this));
    }
}

TGLCubeMapImage::~TGLCubeMapImage() = default;

void TGLCubeMapImage::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLCubeMapImage*>(source)) {
        if (other == this) return;
        // Each face copied may report a change; PictureChanged ignores these while the update is
        // open, and one InvalidateImage follows for all six.
        BeginUpdate();
        try {
            for (int i = 0; i < cCubeMapFaceCount; ++i) mPictures[i]->Assign(other->mPictures[i].get());
        } catch (...) {
            // The count must come down on failure as well, or this image would stay silent for
            // good.
            EndUpdate();
            throw;
        }
        EndUpdate();
        InvalidateImage();
        return;
    }
    TGLTextureImage::Assign(source);
}

TPicture* TGLCubeMapImage::Picture(TGLCubeMapTarget face) const {
    Assert(face < cCubeMapFaceCount, "TGLCubeMapImage.Picture: face out of range");
    return mPictures[face].get();
}

// Relies on the GL face targets being consecutive and in the enum's order:
// GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB is 3 above positive X and gives cmtNY. Positive X itself
// fails the first test and gets cmtPX from the last line.
TGLCubeMapTarget TGLCubeMapImage::FaceOfTarget(GLenum target) {
    if (target > GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB)
        return static_cast<TGLCubeMapTarget>(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB);
    return cmtPX;
}

int32_t TGLCubeMapImage::ImageWidth() const { return mPictures[cmtPX]->Width(); }

int32_t TGLCubeMapImage::ImageHeight() const { return mPictures[cmtPX]->Height(); }

std::string TGLCubeMapImage::KindName() const { return "CubeMap Image"; }

GLenum TGLCubeMapImage::TextureTarget() const { return GL_TEXTURE_CUBE_MAP_ARB; }

TGLBitmap32* TGLCubeMapImage::AcquireBitmap32(GLenum target) {
    auto bitmap = std::make_unique<TGLBitmap32>();
    // Cube-map faces are addressed with their first row at the top, unlike 2D textures.
    bitmap->SetFlipRowsOnAssign(true);
    bitmap->Assign(mPictures[FaceOfTarget(target)].get());
    // One buffer serves all faces, so this frees the one returned for the previous face. Upload
    // each face before acquiring the next.
    mBitmap = std::move(bitmap);
    return mBitmap.get();
}

void TGLCubeMapImage::ReleaseBitmap32() { mBitmap.reset(); }

bool TGLCubeMapImage::EditImage() {
    ShowInformation(kNotSupported);
    return false;
}

void TGLCubeMapImage::SaveImageToFile(const std::string&) { ShowInformation(kNotSupported); }

// Shows the message and returns normally; the six pictures are untouched and the texture-needed
// handler is not called.
void TGLCubeMapImage::LoadImageFromFile(const std::string&) { ShowInformation(kNotSupported); }

void TGLCubeMapImage::DefineProperties(TFiler& filer) {
    TGLTextureImage::DefineProperties(filer);
    for (int i = 0; i < cCubeMapFaceCount; ++i) {
        // The two callbacks hold this raw pointer. It stays valid as long as the image lives,
        // because only the constructor fills mPictures.
        TPicture* picture = mPictures[i].get();
        filer.DefineBinaryProperty(
            kCubeFaceNames[i],
            [picture](TBinaryReadStream& stream) { picture->ReadData(stream.Bytes().data(), stream.Size()); },
            [picture](TBinaryWriteStream& stream) {
                std::vector<uint8_t> bytes;
                picture->WriteData(bytes);
                stream.WriteBuffer(bytes.data(), bytes.size());
            },
            !picture->IsEmpty());
    }
}

void TGLCubeMapImage::PictureChanged(TObject*) {
    // The count is tested here because InvalidateImage would release the buffer and mark the
    // texture even during an update; only SignalChange checks the count itself.
    if (UpdateCount() == 0) InvalidateImage();
}

// ---------------------------------------------------------------------------------------------
// The image-class registry

namespace {

// Being local to the function, the list is constructed on first use, so registrations that run
// during static initialisation find it ready whatever their order.
std::vector<TGLTextureImageClassInfo>& ImageClasses() {
    static std::vector<TGLTextureImageClassInfo> classes;
    return classes;
}

// Initialising this constant runs the registrations. The texts repeat what KindName and
// KindDescription return, since no instance exists here to ask; keep both in step.
const bool kImageClassesRegistered = [] {
    RegisterGLTextureImageClass(TGLBlankImage::StaticClass(), "Blank Image", "Blank Image (Width x Height)");
    RegisterGLTextureImageClass(TGLPersistentImage::StaticClass(), "Persistent Image",
                                kPersistentImageDescription);
    RegisterGLTextureImageClass(TGLPicFileImage::StaticClass(), "PicFile Image",
                                "Image data is retrieved from a file.");
    RegisterGLTextureImageClass(TGLCubeMapImage::StaticClass(), "CubeMap Image", "CubeMap Image");
    return true;
}();

}  // namespace

// A class is recognised by the address of its class info. A repeated call returns without updating
// the texts, so the first registration's texts stay.
void RegisterGLTextureImageClass(const TClassInfo& imageClass, const std::string& kindName,
                                 const std::string& kindDescription) {
    Assert(imageClass.InheritsFrom(TGLTextureImage::StaticClass()) && imageClass.factory != nullptr,
           "RegisterGLTextureImageClass: not a concrete texture image class");
    auto& classes = ImageClasses();
    for (const auto& entry : classes)
        if (entry.classInfo == &imageClass) return;
    classes.push_back({&imageClass, kindName, kindDescription});
}

// Compares with the name in the class info, not with the display name shown in editing tools.
const TClassInfo* FindImageClass(const std::string& name) {
    for (const auto& entry : ImageClasses())
        if (name == entry.classInfo->name) return entry.classInfo;
    return nullptr;
}

// Refers to the live list. A later registration can move its entries, so do not hold iterators or
// entry pointers across one.
const std::vector<TGLTextureImageClassInfo>& RegisteredImageClasses() { return ImageClasses(); }

}  // namespace tovaro

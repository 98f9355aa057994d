// Textures and their images without OpenGL: change reporting to the owner, assignment, the image
// registry and class switching, the file forms of the images, interactive editing through
// scripted dialogs, and the stored form in descriptions.
#include <tovaro/materials/GLTexture.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PictureSamples.h"
#include <tovaro/component/Dialogs.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/core/GLMisc.h>
#include <tovaro/gl/GLConstants.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/materials/Picture.h>

namespace tovaro {

// Counts what reaches an owner that is not a material.
class TTextureTestOwner : public TGLUpdateAbleObject {
    TOVARO_CLASS(TTextureTestOwner)
public:
    // Tests that follow one particular change set the counter back to 0 after their preparation,
    // because preparing can signal too: switching the image class alone counts 1.
    TTextureTestOwner() : TGLUpdateAbleObject(nullptr) {}
    void SignalChange(TObject*) override { ++changes; }
    int changes = 0;
};
TOVARO_DEFINE_CLASS_INFO(TTextureTestOwner, TGLUpdateAbleObject, nullptr)

// An owner that takes texture-mapping changes separately, as a material does.
class TTextureTestMaterial : public TTextureTestOwner, public IGLTextureOwner {
    TOVARO_CLASS(TTextureTestMaterial)
public:
    // Deliberately does not go through SignalChange, so the two counters stay apart and a test can
    // tell a structure change (texMapChanges) from a plain one (changes).
    void NotifyTexMapChange(TGLTexture* sender) override {
        EXPECT_NE(sender, nullptr);
        ++texMapChanges;
    }
    int texMapChanges = 0;
};
TOVARO_DEFINE_CLASS_INFO(TTextureTestMaterial, TTextureTestOwner, nullptr)

// A component publishing a texture, for the stored form.
class TTextureHolder : public TComponent {
    TOVARO_CLASS(TTextureHolder)
public:
    explicit TTextureHolder(TComponent* owner) : TComponent(owner), mTexture(std::make_unique<TGLTexture>(this)) {}
    TGLTexture* Texture() const { return mTexture.get(); }
    // Copies into the texture made by the constructor instead of replacing it, so a pointer taken
    // from Texture() stays valid for the holder's whole life and is never null.
    void SetTexture(const TGLTexture* value) { mTexture->Assign(value); }

private:
    std::unique_ptr<TGLTexture> mTexture;
};
TOVARO_REGISTER_COMPONENT(TTextureHolder, TComponent)
TOVARO_PUBLISHED(TTextureHolder) {
    // The name given here is the prefix of every texture line in the stored text. The description
    // tests search for strings such as "Texture.Image.Width = 64", so renaming the property breaks
    // them.
    props.Object("Texture", &TTextureHolder::Texture, &TTextureHolder::SetTexture);
}

namespace {

using test::Bytes;

// A scratch folder removed with the fixture.
class TTempDir {
public:
    // The process id keeps test processes that run side by side apart, and the counter keeps
    // several folders of one process apart.
    TTempDir() {
        mPath = std::filesystem::temp_directory_path() /
                ("tovaro_texture_" + std::to_string(::getpid()) + "_" + std::to_string(sCounter++));
        std::filesystem::create_directories(mPath);
    }
    ~TTempDir() {
        // With an error_code, remove_all reports file system errors through it instead of
        // throwing. An exception leaving a destructor would end the whole test run.
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    // Only builds the path and creates nothing, so it also serves for files that must be missing.
    // An empty name gives the folder with a separator at its end.
    std::string File(const std::string& name) const { return (mPath / name).string(); }
    std::string Write(const std::string& name, const std::string& content) const {
        // Binary mode keeps line ends and zero bytes as given, which the tests on exact file sizes
        // and contents depend on. The temporary stream closes at the end of this statement, so the
        // file is complete before its path is returned.
        std::ofstream(File(name), std::ios::binary) << content;
        return File(name);
    }
    std::string WriteBytes(const std::string& name, const Bytes& content) const {
        return Write(name, std::string(content.begin(), content.end()));
    }

private:
    static inline int sCounter = 0;
    std::filesystem::path mPath;
};

std::string ReadFile(const std::string& name) { return ReadStringFromFile(name); }

// A w x h RGB PNG whose pixel (x, y) is (x, y, 200).
Bytes GradientPng(uint32_t w, uint32_t h) {
    // Rows are added top first. The coordinates are cut to one byte and would wrap at 256; the
    // widest picture asked for here is 12 pixels, so each pixel stays distinct.
    Bytes pixels;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), 200});
    return test::MakeRgbPng(w, h, pixels);
}

void LoadPng(TPicture& picture, const Bytes& png) { picture.LoadFromMemory(png.data(), png.size()); }

// Turns the outcome of an action into text, so that one comparison checks both the exception's
// type and its message. A different standard exception comes back with the prefix "wrong
// exception: ", and a quiet return as "no exception"; neither can match an expected message by
// accident. The handler for E has to stand first, or the general one would catch E as well.
template <class E>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong exception: ") + e.what();
    }
    return "no exception";
}

TEST(GLTexture, StartsDisabledWithThePartsDefaults) {
    TGLTexture t(nullptr);
    EXPECT_TRUE(t.Disabled());
    EXPECT_EQ(t.ImageClassName(), "TGLPersistentImage");
    EXPECT_EQ(t.MinFilter(), miLinearMipmapLinear);
    EXPECT_EQ(t.MagFilter(), maLinear);
    EXPECT_EQ(t.TextureMode(), tmDecal);
    EXPECT_EQ(t.TextureWrap(), twBoth);
    EXPECT_EQ(t.MappingMode(), tmmUser);
    EXPECT_EQ(t.CompressedSize(), -1);
    EXPECT_TRUE(t.IsImageChanged());
    EXPECT_TRUE(t.IsParamsChanged());
    EXPECT_FALSE(t.HandleAllocated());
    // Read as a plane equation, {1, 0, 0, 0} means s = 1x + 0y + 0z + 0w, so a generated s would
    // simply follow x.
    EXPECT_TRUE(t.MappingSCoordinates()->EqualsVec4({1, 0, 0, 0}));
    EXPECT_EQ(t.MappingSCoordinates()->Kind(), ckVector);
    EXPECT_EQ(t.Image()->OwnerTexture(), &t);
}

TEST(GLTexture, ParameterSettersSignalOnlyOnChange) {
    // `same` has to pass the value a new texture already has, and `change` any other one. When a
    // default changes, its entry here must change with it, or the count after `same` becomes 1.
    struct Case {
        const char* name;
        std::function<void(TGLTexture&)> same;
        std::function<void(TGLTexture&)> change;
    };
    const Case cases[] = {
        {"MagFilter", [](TGLTexture& t) { t.SetMagFilter(maLinear); }, [](TGLTexture& t) { t.SetMagFilter(maNearest); }},
        {"MinFilter", [](TGLTexture& t) { t.SetMinFilter(miLinearMipmapLinear); },
         [](TGLTexture& t) { t.SetMinFilter(miLinear); }},
        {"TextureMode", [](TGLTexture& t) { t.SetTextureMode(tmDecal); },
         [](TGLTexture& t) { t.SetTextureMode(tmModulate); }},
        {"TextureWrap", [](TGLTexture& t) { t.SetTextureWrap(twBoth); },
         [](TGLTexture& t) { t.SetTextureWrap(twNone); }},
        {"TextureFormat", [](TGLTexture& t) { t.SetTextureFormat(tfDefault); },
         [](TGLTexture& t) { t.SetTextureFormat(tfRGB16); }},
        {"Compression", [](TGLTexture& t) { t.SetCompression(tcDefault); },
         [](TGLTexture& t) { t.SetCompression(tcHighSpeed); }},
        {"FilteringQuality", [](TGLTexture& t) { t.SetFilteringQuality(tfIsotropic); },
         [](TGLTexture& t) { t.SetFilteringQuality(tfAnisotropic); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner is declared before the texture because the texture signals to it: locals are
        // destroyed in reverse order, so the owner outlives it. A new pair for each case keeps
        // counts from carrying over.
        TTextureTestOwner owner;
        TGLTexture t(&owner);
        c.same(t);
        EXPECT_EQ(owner.changes, 0);
        c.change(t);
        EXPECT_EQ(owner.changes, 1);
        EXPECT_TRUE(t.IsParamsChanged());
    }
}

TEST(GLTexture, EnablingAndSwitchingCoordinateGenerationRebuildTheOwnersGeometry) {
    TTextureTestMaterial material;
    TGLTexture t(&material);
    t.SetDisabled(false);
    EXPECT_EQ(material.texMapChanges, 1);
    EXPECT_EQ(material.changes, 0) << "a structure change, not a plain signal";
    t.SetDisabled(false);
    EXPECT_EQ(material.texMapChanges, 1);

    // What counts is whether the switch crosses between the user's own coordinates and generated
    // ones. User to sphere crosses (2), sphere to eye-linear does not and is a plain signal, and
    // eye-linear back to user crosses again (3).
    t.SetMappingMode(tmmSphere);
    EXPECT_EQ(material.texMapChanges, 2);
    t.SetMappingMode(tmmEyeLinear);  // between two generated modes
    EXPECT_EQ(material.texMapChanges, 2);
    EXPECT_EQ(material.changes, 1);
    t.SetMappingMode(tmmUser);
    EXPECT_EQ(material.texMapChanges, 3);

    // Any other owner just hears a change.
    TTextureTestOwner plain;
    TGLTexture u(&plain);
    u.SetDisabled(false);
    u.SetMappingMode(tmmSphere);
    EXPECT_EQ(plain.changes, 2);
}

TEST(GLTexture, ImageChangesReachTheOwnerAndMarkTheImage) {
    TTextureTestOwner owner;
    TGLTexture t(&owner);
    t.DestroyTextureHandles();
    auto* image = static_cast<TGLPersistentImage*>(t.Image());
    // The bytes go straight into the picture, past the image and the texture, and the owner still
    // hears of it exactly once: the notice climbs from the picture up to the texture's owner.
    LoadPng(*image->Picture(), GradientPng(4, 4));
    EXPECT_EQ(owner.changes, 1);
    EXPECT_TRUE(t.IsImageChanged());
    EXPECT_EQ(image->ImageWidth(), 4);

    t.SetImageAlpha(tiaOpaque);
    t.SetImageAlpha(tiaOpaque);  // stores and signals every time
    EXPECT_EQ(owner.changes, 3);
    // A mapping plane reports through the texture too, as one plain change, which takes the count
    // from 3 to 4.
    t.MappingSCoordinates()->SetVectorXYZ(0, 1, 0);
    EXPECT_EQ(owner.changes, 4);
}

TEST(GLTexture, AssignCopiesEverythingButFilteringQuality) {
    TGLTexture source(nullptr);
    // Filters, mode, wrap, format, compression, mapping and the enabled state are all moved off
    // their defaults, so a property that Assign forgets shows up as a default in the copy.
    // Filtering quality is moved as well, to prove the opposite: the copy must still be isotropic.
    source.SetImageAlpha(tiaLuminance);
    source.SetTextureMode(tmReplace);
    source.SetTextureWrap(twVertical);
    source.SetTextureFormat(tfAlpha);
    source.SetCompression(tcStandard);
    source.SetMinFilter(miNearest);
    source.SetMagFilter(maNearest);
    source.SetMappingMode(tmmObjectLinear);
    source.MappingTCoordinates()->SetVectorXYZ(0, 0, 2);
    source.SetDisabled(false);
    source.SetFilteringQuality(tfAnisotropic);
    // The class has to be switched before the width is set. The switch puts a new image with
    // default sizes in place, and the cast on the next line is only valid for that new object.
    source.SetImageClassName("TGLBlankImage");
    static_cast<TGLBlankImage*>(source.Image())->SetWidth(32);

    TTextureTestOwner owner;
    TGLTexture t(&owner);
    t.Assign(&source);
    EXPECT_EQ(t.ImageAlpha(), tiaLuminance);
    EXPECT_EQ(t.TextureMode(), tmReplace);
    EXPECT_EQ(t.TextureWrap(), twVertical);
    EXPECT_EQ(t.TextureFormat(), tfAlpha);
    EXPECT_EQ(t.Compression(), tcStandard);
    EXPECT_EQ(t.MinFilter(), miNearest);
    EXPECT_EQ(t.MagFilter(), maNearest);
    EXPECT_EQ(t.MappingMode(), tmmObjectLinear);
    EXPECT_TRUE(t.MappingTCoordinates()->EqualsVec4({0, 0, 2, 0}));
    EXPECT_FALSE(t.Disabled());
    EXPECT_EQ(t.FilteringQuality(), tfIsotropic);
    ASSERT_EQ(t.ImageClassName(), "TGLBlankImage");
    EXPECT_EQ(t.Image()->ImageWidth(), 32);
    // The image is copied, not shared: the target gets an object of the same class that names the
    // target as its owner. A shared image could name only one of the two textures.
    EXPECT_NE(t.Image(), source.Image());
    EXPECT_EQ(t.Image()->OwnerTexture(), &t);
    EXPECT_TRUE(t.IsImageChanged() && t.IsParamsChanged());

    EXPECT_EQ(MessageOf<EConvertError>([&] { t.Assign(nullptr); }), "Cannot assign a nil to a TGLTexture");
}

TEST(GLTextureImageRegistry, ListsTheFourClassesInOrderAndFindsExactNames) {
    std::vector<std::string> names;
    for (const auto& entry : RegisteredImageClasses()) names.push_back(entry.classInfo->name);
    // Further classes may be registered after these four. The assertion has to stop the test when
    // there are fewer, because names.begin() + 4 would then run past the end.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"TGLBlankImage", "TGLPersistentImage", "TGLPicFileImage", "TGLCubeMapImage"}));
    EXPECT_EQ(RegisteredImageClasses()[2].kindName, "PicFile Image");
    EXPECT_EQ(RegisteredImageClasses()[2].kindDescription, "Image data is retrieved from a file.");
    EXPECT_EQ(FindImageClass("TGLCubeMapImage"), &TGLCubeMapImage::StaticClass());
    EXPECT_EQ(FindImageClass("tglcubemapimage"), nullptr);
    EXPECT_EQ(FindImageClass("TGLPictureImage"), nullptr) << "abstract, never registered";
    EXPECT_EQ(FindImageClass(""), nullptr);
}

TEST(GLTextureImageRegistry, ImageClassNameReplacesTheImageOrKeepsIt) {
    TTextureTestOwner owner;
    TGLTexture t(&owner);
    // The handler is set while the texture still has its first image. That the blank image created
    // afterwards reaches it shows that a class switch connects the new image again.
    t.SetOnTextureNeeded(TTextureNeededEvent::FromFunction(
        [](void*, TObject*, std::string& name) { name = "resolved/" + name; }, nullptr));
    t.DestroyTextureHandles();
    t.SetImageClassName("TGLBlankImage");
    ASSERT_EQ(t.ImageClassName(), "TGLBlankImage");
    EXPECT_EQ(t.Image()->ImageWidth(), 256);
    EXPECT_EQ(t.Image()->ImageHeight(), 256);
    EXPECT_EQ(owner.changes, 1);
    // The new image relays file-name requests to the texture's handler.
    std::string name = "a.png";
    TGLTextureImage* image = t.Image();
    image->OnTextureNeeded()(image, name);
    EXPECT_EQ(name, "resolved/a.png");

    // The name of the present class and the empty name both leave the image alone, so nothing is
    // signalled and a pointer to the image stays good across such calls.
    t.SetImageClassName("TGLBlankImage");
    t.SetImageClassName("");
    EXPECT_EQ(owner.changes, 1);
    EXPECT_EQ(t.Image(), image);

    // The class is looked up before the present image is given up, so a failed switch leaves the
    // very same object in place.
    EXPECT_EQ(MessageOf<EClassNotFound>([&] { t.SetImageClassName("TGLNoSuchImage"); }),
              "Texture image class TGLNoSuchImage not found");
    EXPECT_EQ(t.Image(), image) << "the texture keeps a usable image";
}

TEST(GLBlankImage, SizesStayPositiveAndInvalidate) {
    TTextureTestOwner owner;
    TGLTexture t(&owner);
    t.SetImageClassName("TGLBlankImage");
    auto* blank = static_cast<TGLBlankImage*>(t.Image());
    // The class switch above has already signalled once, so counting starts again here.
    owner.changes = 0;
    // Sizes below 1 are raised to 1. Both start at 256, so 0 and -5 each bring a real change to 1
    // and one signal each; setting 1 again afterwards is no change.
    blank->SetWidth(0);
    blank->SetHeight(-5);
    EXPECT_EQ(blank->Width(), 1);
    EXPECT_EQ(blank->Height(), 1);
    EXPECT_EQ(owner.changes, 2);
    blank->SetWidth(1);
    EXPECT_EQ(owner.changes, 2);
    EXPECT_EQ(blank->KindDescription(), "Blank Image (Width x Height)");
}

TEST(GLBlankImage, TextFormRoundTripsAndMissingFilesRaise) {
    TTempDir dir;
    TGLBlankImage image(nullptr);
    image.SetWidth(100);
    image.SetHeight(7);
    const std::string file = dir.File("blank.txt");
    image.SaveImageToFile(file);
    // Lines are parted by carriage return and line feed, with none after the last, and the width
    // comes before the height. The comparison is byte for byte, so any change to the file form
    // fails here.
    EXPECT_EQ(ReadFile(file), "[BlankImage]\r\nWidth=100\r\nHeight=7");

    TTextureTestOwner owner;
    TGLTexture t(&owner);
    t.SetImageClassName("TGLBlankImage");
    owner.changes = 0;
    t.Image()->LoadImageFromFile(file);
    EXPECT_EQ(t.Image()->ImageWidth(), 100);
    EXPECT_EQ(t.Image()->ImageHeight(), 7);
    EXPECT_EQ(owner.changes, 0) << "sizes from a file are stored directly";

    // Hand-written forms: Unix line ends, other keys, only one size.
    t.Image()->LoadImageFromFile(dir.Write("b.txt", "[BlankImage]\nHeight=12\nComment=x=y\n"));
    EXPECT_EQ(t.Image()->ImageWidth(), 100);
    EXPECT_EQ(t.Image()->ImageHeight(), 12);

    const std::string missing = dir.File("none.txt");
    EXPECT_EQ(MessageOf<ETexture>([&] { t.Image()->LoadImageFromFile(missing); }),
              "Could not open file: " + missing);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // beginning of the message and leaves its ending open. The file has no [BlankImage] line, yet
    // its Width line is still read: the heading is not required.
    EXPECT_EQ(MessageOf<EConvertError>([&] { t.Image()->LoadImageFromFile(dir.Write("c.txt", "Width=wide\n")); })
                  .rfind("'wide' is not a valid integer value", 0),
              0u);
    EXPECT_EQ(t.Image()->ImageWidth(), 100) << "a bad file changes nothing";
}

TEST(GLPicFileImage, LoadImageFromFileTellsNameFilesFromPictureFiles) {
    TTempDir dir;
    const std::string shortName = "textures/wood_01.png";  // 20 bytes
    ASSERT_EQ(shortName.size(), 20u);
    struct Case {
        const char* what;
        std::string content;
        bool ownName;
    };
    // Size and zero bytes decide. Of the text files, 20 bytes are taken as a name, while 512 bytes
    // already count as a picture. The case with a zero byte passes its length of 5 explicitly;
    // without it the string would end at the zero as "ab" and be taken for a name.
    const Case cases[] = {
        {"a 20-byte text file holds the picture's name", shortName, false},
        {"a 600-byte file is the picture itself", std::string(600, 'a'), true},
        {"exactly 512 bytes is the picture itself", std::string(512, 'a'), true},
        {"a small file with a zero byte is the picture itself", std::string("ab\0cd", 5), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.Write("f" + std::to_string(n++), c.content);
        TGLTexture t(nullptr);
        t.SetImageClassName("TGLPicFileImage");
        auto* image = static_cast<TGLPicFileImage*>(t.Image());
        // Nothing is decoded at this point. The contents made of repeated letters are no pictures
        // at all, yet loading succeeds, because only a file name is stored.
        image->LoadImageFromFile(file);
        EXPECT_EQ(image->PictureFileName(), c.ownName ? file : c.content);
    }

    TGLPicFileImage image(nullptr);
    const std::string missing = dir.File("missing");
    EXPECT_EQ(MessageOf<ETexture>([&] { image.LoadImageFromFile(missing); }), "Could not open file: " + missing);
    image.SetPictureFileName("x/y.png");
    // Saving writes the bare name without a line end. Its 7 bytes make a small text file of the
    // kind that LoadImageFromFile reads back as a name.
    const std::string saved = dir.File("saved");
    image.SaveImageToFile(saved);
    EXPECT_EQ(ReadFile(saved), "x/y.png");
}

TEST(GLPicFileImage, ReadsItsFileOnFirstUseThroughTheTextureNeededHandler) {
    TTempDir dir;
    dir.WriteBytes("real.png", GradientPng(8, 4));
    TTextureTestOwner owner;
    TGLTexture t(&owner);
    // Logs each name it is asked for and puts the folder in front. The folder passed in has its
    // last separator cut off, since Resolve adds one itself; with both, the path in the error
    // message expected below would not match.
    struct TResolver {
        std::string folder;
        std::vector<std::string> asked;
        void Resolve(TObject*, std::string& name) {
            asked.push_back(name);
            name = folder + "/" + name;
        }
    } resolver{dir.File("").substr(0, dir.File("").size() - 1), {}};
    // The resolver is bound by address, so it has to be alive whenever the image may ask for its
    // file.
    t.SetOnTextureNeeded(TTextureNeededEvent::Bind<&TResolver::Resolve>(&resolver));
    t.SetImageClassName("TGLPicFileImage");
    auto* image = static_cast<TGLPicFileImage*>(t.Image());
    // Storing the name does not ask the handler yet. The single entry in the log comes from
    // acquiring the bitmap, and it holds the name as it was stored, not the resolved path.
    image->SetPictureFileName("real.png");
    TGLBitmap32* bitmap = image->AcquireBitmap32(GL_TEXTURE_2D);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 8);
    EXPECT_EQ(bitmap->Height(), 4);
    EXPECT_EQ(resolver.asked, std::vector<std::string>{"real.png"});
    image->ReleaseBitmap32();

    // A name that leads nowhere raises with the name looked for, and is kept.
    image->SetPictureFileName("gone.png");
    EXPECT_EQ(MessageOf<ETexture>([&] { image->AcquireBitmap32(GL_TEXTURE_2D); }),
              "Could not open file: " + dir.File("gone.png"));
    EXPECT_EQ(image->PictureFileName(), "gone.png");
    // The 8 x 4 picture read before is not kept under the new name: after the failure the image
    // has no size.
    EXPECT_EQ(image->ImageWidth(), 0);
}

TEST(GLPicFileImage, AssigningANewNameDropsThePictureOfTheOldOne) {
    TTempDir dir;
    const std::string first = dir.WriteBytes("first.png", GradientPng(8, 4));
    const std::string second = dir.WriteBytes("second.png", GradientPng(12, 4));
    TTextureTestOwner owner;
    TGLTexture t(&owner);
    t.SetImageClassName("TGLPicFileImage");
    auto* image = static_cast<TGLPicFileImage*>(t.Image());
    image->SetPictureFileName(first);
    EXPECT_EQ(image->AcquireBitmap32(GL_TEXTURE_2D)->Width(), 8);
    image->ReleaseBitmap32();

    TGLPicFileImage other(nullptr);
    other.SetPictureFileName(second);
    // The steps above have signalled already, so the count is remembered here and compared after
    // Assign.
    const int changes = owner.changes;
    // The owner is not told, but the texture's image is marked as changed and the old picture is
    // dropped. The two files differ in width, 8 against 12, so a picture left over from the first
    // would show in the last check.
    image->Assign(&other);
    EXPECT_EQ(image->PictureFileName(), second);
    EXPECT_EQ(owner.changes, changes) << "copying the name reports nothing";
    EXPECT_TRUE(t.IsImageChanged());
    EXPECT_EQ(image->AcquireBitmap32(GL_TEXTURE_2D)->Width(), 12) << "the new file is read";
}

TEST(GLPersistentImage, LoadImageFromFileRaisesForMissingFilesAndKeepsThePicture) {
    TTempDir dir;
    TGLTexture t(nullptr);
    auto* image = static_cast<TGLPersistentImage*>(t.Image());
    // Unlike the picture-file image, this one reads the picture at once and holds it itself, which
    // is why a later failed load can leave the 6 x 3 picture in place.
    image->LoadImageFromFile(dir.WriteBytes("p.png", GradientPng(6, 3)));
    EXPECT_EQ(image->ImageWidth(), 6);
    const std::string missing = dir.File("q.png");
    EXPECT_EQ(MessageOf<ETexture>([&] { image->LoadImageFromFile(missing); }), "Could not open file: " + missing);
    EXPECT_EQ(image->ImageWidth(), 6);

    const std::string copy = dir.File("copy.png");
    // The picture is saved as the encoded bytes it was loaded from, not compressed anew, so the
    // copy equals the first file byte for byte.
    image->SaveImageToFile(copy);
    const Bytes expected = GradientPng(6, 3);
    EXPECT_EQ(ReadFile(copy), std::string(expected.begin(), expected.end()));
}

// Scripted answers for the three dialogs, with a log of what was asked.
struct TScript {
    std::vector<std::string> log;
    // An empty answer, here and in `file`, stands for a cancelled dialog.
    std::optional<std::string> text;
    std::optional<std::string> file;
    // The hooks hold a pointer to this script, so it must outlive them and must not move. They
    // read the answers when a dialog is opened, so a test may change text and file after
    // installing them.
    TDialogHooks Hooks() {
        TDialogHooks h;
        h.showInformation = [this](const std::string& s) { log.push_back("info: " + s); };
        h.askText = [this](const std::string& caption, const std::string& prompt, const std::string& def) {
            log.push_back("ask: " + caption + " / " + prompt + " / " + def);
            return text;
        };
        h.pickPictureFile = [this](std::string& name, const std::string&) {
            log.push_back("pick");
            // Leaves the name untouched on cancelling, so the caller has only the result to go by.
            if (!file) return false;
            name = *file;
            return true;
        };
        return h;
    }
};

TEST(GLTextureImageEditing, BlankImageAsksForItsSize) {
    struct Case {
        std::optional<std::string> answer;
        bool result;
        int32_t width, height;
        bool invalid;
    };
    // The answer is split at the "x" and blanks around the numbers do not matter. A part that is
    // no number becomes 256, not the present size: " wide x 7 " gives 256 x 7. Without an "x" the
    // answer is refused with a message and the size stays 20 x 10. Cancelling keeps the size too,
    // but without a message.
    const Case cases[] = {
        {"100 x 50", true, 100, 50, false},
        {"64x32", true, 64, 32, false},
        {" wide x 7 ", true, 256, 7, false},
        {"12 by 12", false, 20, 10, true},
        {std::nullopt, false, 20, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(cancelled)"));
        TScript script;
        script.text = c.answer;
        // Declared after the script, so the hooks are removed before the script they point to is
        // gone.
        TScopedDialogHooks hooks(script.Hooks());
        TGLBlankImage image(nullptr);
        image.SetWidth(20);
        image.SetHeight(10);
        EXPECT_EQ(image.EditImage(), c.result);
        EXPECT_EQ(image.Width(), c.width);
        EXPECT_EQ(image.Height(), c.height);
        std::vector<std::string> expected{"ask: Blank Image / Enter size / 20 x 10"};
        if (c.invalid) expected.push_back("info: Invalid size");
        EXPECT_EQ(script.log, expected);
    }
}

TEST(GLTextureImageEditing, FileImagesAndCubeMaps) {
    TTempDir dir;
    TScript script;
    TScopedDialogHooks hooks(script.Hooks());

    TGLPicFileImage fileImage(nullptr);
    fileImage.SetPictureFileName("a.png");
    // The result tells whether anything changed, not whether the dialog was confirmed: confirming
    // the old name counts as no edit.
    script.text = "a.png";
    EXPECT_FALSE(fileImage.EditImage()) << "same name: nothing changed";
    script.text = "b.png";
    EXPECT_TRUE(fileImage.EditImage());
    EXPECT_EQ(fileImage.PictureFileName(), "b.png");
    EXPECT_EQ(script.log.back(), "ask: PicFile Image / Enter filename / a.png");

    TTextureTestOwner owner;
    TGLTexture t(&owner);
    script.file = dir.WriteBytes("pick.png", GradientPng(5, 5));
    EXPECT_TRUE(t.Image()->EditImage());
    EXPECT_EQ(t.Image()->ImageWidth(), 5);
    EXPECT_GE(owner.changes, 1);
    // From here on the picking dialog is cancelled, and the 5 x 5 picture has to survive that.
    script.file.reset();
    EXPECT_FALSE(t.Image()->EditImage());
    EXPECT_EQ(t.Image()->ImageWidth(), 5);

    TGLCubeMapImage cube(nullptr);
    script.log.clear();
    EXPECT_FALSE(cube.EditImage());
    // Saving is refused like editing, with a message instead of an exception. Each of the two
    // calls logs one message, and no file may be left behind.
    cube.SaveImageToFile(dir.File("cube"));
    EXPECT_EQ(script.log, (std::vector<std::string>{"info: Not supported... yet", "info: Not supported... yet"}));
    EXPECT_FALSE(std::filesystem::exists(dir.File("cube")));
}

TEST(GLTextureImageEditing, WithoutInstalledDialogsEverythingIsCancelled) {
    // Depends on no hooks being left over from other tests, so those must install theirs through
    // TScopedDialogHooks.
    TGLBlankImage blank(nullptr);
    TGLPersistentImage persistent(nullptr);
    TGLPicFileImage file(nullptr);
    EXPECT_FALSE(blank.EditImage());
    EXPECT_FALSE(persistent.EditImage());
    EXPECT_FALSE(file.EditImage());
    EXPECT_EQ(blank.Width(), 256);
}

TEST(GLCubeMapImage, FacesFollowTheirTargetsAndKeepTopRowsFirst) {
    TGLCubeMapImage cube(nullptr);
    EXPECT_EQ(cube.TextureTarget(), GLenum(GL_TEXTURE_CUBE_MAP_ARB));
    EXPECT_EQ(TGLCubeMapImage::FaceOfTarget(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB), cmtNY);
    // A target that is no cube face falls back to the first face instead of raising.
    EXPECT_EQ(TGLCubeMapImage::FaceOfTarget(GL_TEXTURE_2D), cmtPX);
    // Face -Z: 4 x 2, top row red, bottom row blue.
    Bytes pixels;
    for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), {255, 0, 0});
    for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), {0, 0, 255});
    LoadPng(*cube.Picture(cmtNZ), test::MakeRgbPng(4, 2, pixels));
    // The target passed in chooses the face. The pixels have four bytes each, so the second row of
    // this 4-pixel face starts at byte 16, and byte 16 + 2 is the blue of its first pixel.
    TGLBitmap32* b = cube.AcquireBitmap32(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB);
    ASSERT_EQ(b->Height(), 2);
    EXPECT_EQ(b->Data()[0], 255) << "first buffer row is the picture's top row";
    EXPECT_EQ(b->Data()[4 * 4 + 2], 255);
    // A face without a picture still gives a bitmap object, only an empty one, so the result can
    // be used without a null check.
    EXPECT_TRUE(cube.AcquireBitmap32(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB)->IsEmpty());
    EXPECT_EQ(cube.ImageWidth(), 0) << "the size is picture 0's";
}

// --- Stored form -------------------------------------------------------------------------------

TEST(GLTextureDescription, PersistentImageRoundTripsThroughADescription) {
    auto holder = MakeComponent<TTextureHolder>(nullptr);
    holder->SetName("Holder");
    TGLTexture* t = holder->Texture();
    const Bytes png = GradientPng(10, 6);
    LoadPng(*static_cast<TGLPersistentImage*>(t->Image())->Picture(), png);
    t->SetDisabled(false);
    t->SetMinFilter(miNearest);
    t->SetTextureMode(tmModulate);
    t->SetMappingMode(tmmObjectLinear);
    // One half has an exact binary form, so the value can be compared exactly after its way
    // through text.
    t->MappingSCoordinates()->SetVectorXYZ(0.5f, 0, 0);
    t->SetImageAlpha(tiaSuperBlackTransparent);

    const std::string text = WriteDescription(*holder);
    EXPECT_NE(text.find("Texture.Image.Picture.Data = {"), std::string::npos) << text;
    EXPECT_EQ(text.find("ImageClassName"), std::string::npos) << "the default image class is not written";
    EXPECT_EQ(text.find("MappingTCoordinates"), std::string::npos) << "an untouched plane is not written";

    auto back = MakeComponent<TTextureHolder>(nullptr);
    // The new holder has no name of its own. Its text can equal the first one at the end only
    // because reading also takes over the name, along with all the texture's settings.
    ReadDescription(text, *back);
    TGLTexture* r = back->Texture();
    EXPECT_FALSE(r->Disabled());
    EXPECT_EQ(r->MinFilter(), miNearest);
    EXPECT_EQ(r->TextureMode(), tmModulate);
    EXPECT_EQ(r->MappingMode(), tmmObjectLinear);
    EXPECT_EQ(r->ImageAlpha(), tiaSuperBlackTransparent);
    EXPECT_TRUE(r->MappingSCoordinates()->EqualsVec4({0.5f, 0, 0, 0}));
    const TPicture* picture = static_cast<TGLPersistentImage*>(r->Image())->Picture();
    EXPECT_EQ(picture->Width(), 10);
    EXPECT_EQ(picture->EncodedData(), png) << "the stored picture is the file that was read";
    EXPECT_EQ(WriteDescription(*back), text);
}

TEST(GLTextureDescription, OtherImageClassesRoundTrip) {
    // One holder serves all the cases. Each starts by switching the image class, which puts a new
    // image in place, so nothing of the case before gets into the text.
    auto holder = MakeComponent<TTextureHolder>(nullptr);
    holder->SetName("Holder");
    // `fill` changes the image through its real class, `check` looks at the image read back, and
    // `expectedLine` has to occur in the text between the two.
    struct Case {
        const char* imageClass;
        std::function<void(TGLTextureImage&)> fill;
        std::function<void(const TGLTextureImage&)> check;
        const char* expectedLine;
    };
    const Bytes face = GradientPng(4, 4);
    const Case cases[] = {
        {"TGLBlankImage", [](TGLTextureImage& i) { static_cast<TGLBlankImage&>(i).SetWidth(64); },
         [](const TGLTextureImage& i) { EXPECT_EQ(i.ImageWidth(), 64); }, "Texture.Image.Width = 64"},
        {"TGLPicFileImage",
         [](TGLTextureImage& i) { static_cast<TGLPicFileImage&>(i).SetPictureFileName("maps/a b.png"); },
         [](const TGLTextureImage& i) {
             EXPECT_EQ(static_cast<const TGLPicFileImage&>(i).PictureFileName(), "maps/a b.png");
         },
         "Texture.Image.PictureFileName = 'maps/a b.png'"},
        {"TGLCubeMapImage",
         [&](TGLTextureImage& i) { LoadPng(*static_cast<TGLCubeMapImage&>(i).Picture(cmtNY), face); },
         [&](const TGLTextureImage& i) {
             auto& cube = static_cast<const TGLCubeMapImage&>(i);
             EXPECT_EQ(cube.Picture(cmtNY)->EncodedData(), face);
             EXPECT_TRUE(cube.Picture(cmtPX)->IsEmpty());
         },
         "Texture.Image.PictureNY = {"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imageClass);
        holder->Texture()->SetImageClassName(c.imageClass);
        c.fill(*holder->Texture()->Image());
        const std::string text = WriteDescription(*holder);
        EXPECT_NE(text.find(std::string("Texture.ImageClassName = '") + c.imageClass + "'"), std::string::npos)
            << text;
        EXPECT_NE(text.find(c.expectedLine), std::string::npos) << text;
        auto back = MakeComponent<TTextureHolder>(nullptr);
        // The holder read into starts with a persistent image, so the stored class name has to
        // take effect before the image's own properties, or these would not reach an image of the
        // right class.
        ReadDescription(text, *back);
        ASSERT_EQ(back->Texture()->ImageClassName(), c.imageClass);
        c.check(*back->Texture()->Image());
    }
}

TEST(GLTextureDescription, UnknownImageClassIsAReadError) {
    auto holder = MakeComponent<TTextureHolder>(nullptr);
    const std::string text = "object Holder: TTextureHolder\n  Texture.ImageClassName = 'TGLMystery'\nend\n";
    // Set directly, an unknown class raises EClassNotFound. While reading it comes out as
    // EReadError with the first message inside, so the test searches for that part instead of
    // comparing the whole.
    const std::string message = MessageOf<EReadError>([&] { ReadDescription(text, *holder); });
    EXPECT_NE(message.find("Texture image class TGLMystery not found"), std::string::npos) << message;
    EXPECT_EQ(holder->Texture()->ImageClassName(), "TGLPersistentImage");
}

}  // namespace
}  // namespace tovaro

/*
 * Implements the settings side of a texture: its published property table, copying, change
 * reporting, and replacement of its image object. A setter for a sampling or format parameter
 * stores the value, marks the parameters changed and signals the owner, while the image setters
 * mark the image instead; the marks stay set until the texture is next allocated. Switching the
 * texture on or off, or between supplied and generated coordinates, goes to the owner's geometry
 * notification when the owner implements it. Every image created here gets the same file name
 * relay, so a handler set on the texture survives a change of image class.
 */
#include <tovaro/materials/GLTexture.h>

#include <tovaro/base/Assert.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/gl/GLContextHandles.h>
#include <tovaro/materials/Picture.h>

namespace tovaro {

// The name tables are indexed by the numeric enum value, so each must keep the order of its enum
// in the header: tmBlend is 2 and finds "tmBlend" at index 2.
const char* const kTextureModeNames[4] = {"tmDecal", "tmModulate", "tmBlend", "tmReplace"};
const char* const kTextureWrapNames[4] = {"twBoth", "twNone", "twVertical", "twHorizontal"};
const char* const kTextureFormatNames[9] = {"tfDefault", "tfRGB",       "tfRGBA",
                                            "tfRGB16",   "tfRGBA16",    "tfAlpha",
                                            "tfLuminance", "tfLuminanceAlpha", "tfIntensity"};
const char* const kTextureCompressionNames[5] = {"tcDefault", "tcNone", "tcStandard", "tcHighQuality",
                                                 "tcHighSpeed"};
const char* const kTextureFilteringQualityNames[2] = {"tfIsotropic", "tfAnisotropic"};
const char* const kTextureMappingModeNames[6] = {"tmmUser",   "tmmObjectLinear",      "tmmEyeLinear",
                                                 "tmmSphere", "tmmCubeMapReflection", "tmmCubeMapNormal"};
const char* const kTextureImageAlphaNames[7] = {"tiaDefault",       "tiaAlphaFromIntensity",
                                                "tiaSuperBlackTransparent", "tiaLuminance",
                                                "tiaLuminanceSqrt", "tiaOpaque",
                                                "tiaTopLeftPointColorTransparent"};
const char* const kMinFilterNames[6] = {"miNearest",             "miLinear",
                                        "miNearestMipmapNearest", "miLinearMipmapNearest",
                                        "miNearestMipmapLinear",  "miLinearMipmapLinear"};
const char* const kMagFilterNames[2] = {"maNearest", "maLinear"};

TGLTextureFormat DefaultTextureFormat = tfRGBA;
TGLTextureCompression DefaultTextureCompression = tcNone;

namespace {

// Serves both as the initial value of the S and T planes and as the value the Stores tests compare
// with; the two uses must agree, or an untouched plane would count as changed.
constexpr TVec4f kDefaultPlane{1, 0, 0, 0};
// An owner that is not a TPersistent becomes null here, which gives a texture without an owner.
TObject* CreateTexture(TObject* owner) { return new TGLTexture(dynamic_cast<TPersistent*>(owner)); }

}  // namespace

TOVARO_REGISTER_CLASS_FACTORY(TGLTexture, TGLUpdateAbleObject, &CreateTexture)

TOVARO_PUBLISHED(TGLTexture) {
    // Setting a different class name discards the current image object, so the name has to be
    // applied before Image; the other order would lose the image's content.
    props.String("ImageClassName", &TGLTexture::ImageClassName, &TGLTexture::SetImageClassName)
        .Stored(&TGLTexture::StoresImageClassName);
    props.Object("Image", &TGLTexture::Image, &TGLTexture::SetImage);
    // The Default values from here on equal the initial values of the members in the header;
    // change both together.
    props.Enum("ImageAlpha", &TGLTexture::ImageAlpha, &TGLTexture::SetImageAlpha, kTextureImageAlphaNames)
        .Default(tiaDefault);
    props.Enum("MagFilter", &TGLTexture::MagFilter, &TGLTexture::SetMagFilter, kMagFilterNames).Default(maLinear);
    props.Enum("MinFilter", &TGLTexture::MinFilter, &TGLTexture::SetMinFilter, kMinFilterNames)
        .Default(miLinearMipmapLinear);
    props.Enum("TextureMode", &TGLTexture::TextureMode, &TGLTexture::SetTextureMode, kTextureModeNames)
        .Default(tmDecal);
    props.Enum("TextureWrap", &TGLTexture::TextureWrap, &TGLTexture::SetTextureWrap, kTextureWrapNames)
        .Default(twBoth);
    props.Enum("TextureFormat", &TGLTexture::TextureFormat, &TGLTexture::SetTextureFormat, kTextureFormatNames)
        .Default(tfDefault);
    props.Enum("Compression", &TGLTexture::Compression, &TGLTexture::SetCompression, kTextureCompressionNames)
        .Default(tcDefault);
    props.Enum("FilteringQuality", &TGLTexture::FilteringQuality, &TGLTexture::SetFilteringQuality,
               kTextureFilteringQualityNames)
        .Default(tfIsotropic);
    props.Enum("MappingMode", &TGLTexture::MappingMode, &TGLTexture::SetMappingMode, kTextureMappingModeNames)
        .Default(tmmUser);
    props.Object("MappingSCoordinates", &TGLTexture::MappingSCoordinates, &TGLTexture::SetMappingSCoordinates)
        .Stored(&TGLTexture::StoresMappingS);
    props.Object("MappingTCoordinates", &TGLTexture::MappingTCoordinates, &TGLTexture::SetMappingTCoordinates)
        .Stored(&TGLTexture::StoresMappingT);
    props.Boolean("Disabled", &TGLTexture::Disabled, &TGLTexture::SetDisabled).Default(true);
}

TGLTexture::TGLTexture(TPersistent* owner)
    : TGLUpdateAbleObject(owner),
      mHandle(std::make_unique<TGLTextureHandle>()),
      mImage(std::make_unique<TGLPersistentImage>(this)) {
    // The image is bound to the relay, not to the texture's handler, which is still unset at this
    // point and may be replaced at any time.
    mImage->SetOnTextureNeeded(TTextureNeededEvent::Bind<&TGLTexture::RelayTextureNeeded>(this));
}

// The handle's own destructor gives its GL name back (in a context that can see it) and
// cannot throw, which DestroyTextureHandles could.
TGLTexture::~TGLTexture() = default;

// Fields are copied directly instead of through the setters, so the owner is not signalled once
// per setting.
void TGLTexture::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLTexture*>(source)) {
        if (other == this) return;
        mImageAlpha = other->mImageAlpha;
        mTextureMode = other->mTextureMode;
        mTextureWrap = other->mTextureWrap;
        mTextureFormat = other->mTextureFormat;
        mCompression = other->mCompression;
        mMinFilter = other->mMinFilter;
        mMagFilter = other->mMagFilter;
        mMappingMode = other->mMappingMode;
        // Skipped only when neither side has a plane. If just this texture has one, the source's
        // getter creates its default, and a plane of (0, 1, 0, 0) here goes back to (1, 0, 0, 0).
        if (other->mMapS || mMapS) MappingSCoordinates()->Assign(other->MappingSCoordinates());
        if (other->mMapT || mMapT) MappingTCoordinates()->Assign(other->MappingTCoordinates());
        mDisabled = other->mDisabled;
        SetImage(other->mImage.get());
        // The direct copies above bypass ParamChanged, so both flags are raised by hand to make
        // the next use upload again.
        mImageChanged = true;
        mParamsChanged = true;
        return;
    }
    if (!source) TGLUpdateAbleObject::Assign(source);
    if (auto* picture = dynamic_cast<const TPicture*>(source)) mImage->Assign(picture);
}

std::string TGLTexture::ImageClassName() const { return mImage->ClassName(); }

void TGLTexture::SetImageClassName(const std::string& name) {
    if (name.empty() || name == ImageClassName()) return;
    // The lookup comes before any change, so an unknown name throws with the current image intact.
    const TClassInfo* imageClass = FindImageClass(name);
    if (!imageClass) throw EClassNotFound("Texture image class " + name + " not found");
    ReplaceImage(*imageClass);
    mImageChanged = true;
    SignalChange(this);
}

void TGLTexture::SetImage(const TGLTextureImage* value) {
    if (!value || value == mImage.get()) {
        if (!value) mImage->Assign(value);
        return;
    }
    // Classes are compared by the identity of their class info. The value cannot be the image that
    // ReplaceImage destroys, because that case has already returned.
    if (&value->ClassType() != &mImage->ClassType()) {
        ReplaceImage(value->ClassType());
        mImageChanged = true;
    }
    mImage->Assign(value);
}

// Destroys the old image, so a pointer obtained earlier from Image() is no longer valid
// afterwards.
void TGLTexture::ReplaceImage(const TClassInfo& imageClass) {
    std::unique_ptr<TObject> created = imageClass.Create(this);
    auto* image = dynamic_cast<TGLTextureImage*>(created.get());
    Assert(image != nullptr, "TGLTexture.ReplaceImage: not a texture image class");
    // Ownership leaves the TObject pointer only after the type check; if the assertion raises, the
    // new object is still freed and the old image stays.
    created.release();
    image->SetOnTextureNeeded(TTextureNeededEvent::Bind<&TGLTexture::RelayTextureNeeded>(this));
    mImage.reset(image);
}

void TGLTexture::SetImageAlpha(TGLTextureImageAlpha value) {
    mImageAlpha = value;
    mImageChanged = true;
    SignalChange(this);
}

// The flag is set before the signal, so an owner that reacts at once already sees the parameters
// as changed.
void TGLTexture::ParamChanged() {
    mParamsChanged = true;
    SignalChange(this);
}

void TGLTexture::SetMagFilter(TGLMagFilter value) {
    if (value == mMagFilter) return;
    mMagFilter = value;
    ParamChanged();
}

void TGLTexture::SetMinFilter(TGLMinFilter value) {
    if (value == mMinFilter) return;
    mMinFilter = value;
    ParamChanged();
}

void TGLTexture::SetTextureMode(TGLTextureMode value) {
    if (value == mTextureMode) return;
    mTextureMode = value;
    ParamChanged();
}

void TGLTexture::SetTextureWrap(TGLTextureWrap value) {
    if (value == mTextureWrap) return;
    mTextureWrap = value;
    ParamChanged();
}

void TGLTexture::SetTextureFormat(TGLTextureFormat value) {
    if (value == mTextureFormat) return;
    mTextureFormat = value;
    ParamChanged();
}

void TGLTexture::SetCompression(TGLTextureCompression value) {
    if (value == mCompression) return;
    mCompression = value;
    ParamChanged();
}

void TGLTexture::SetFilteringQuality(TGLTextureFilteringQuality value) {
    if (value == mFilteringQuality) return;
    mFilteringQuality = value;
    ParamChanged();
}

void TGLTexture::SetMappingMode(TGLTextureMappingMode value) {
    if (value == mMappingMode) return;
    // Computed before the mode is overwritten. From tmmUser to tmmSphere it is true and the owner
    // gets the geometry notification; from tmmSphere to tmmEyeLinear it is false and a plain
    // change is enough. Neither change flag is set, so the mode alone causes no new upload.
    const bool switchesGeneration = (mMappingMode == tmmUser) != (value == tmmUser);
    mMappingMode = value;
    if (auto* owner = dynamic_cast<IGLTextureOwner*>(Owner()); owner && switchesGeneration)
        owner->NotifyTexMapChange(this);
    else
        SignalChange(this);
}

// Const, yet it creates the plane on first call, hence the mutable member and the const_cast for
// the plane's owner. Code that only asks whether a plane exists must test mMapS itself.
TGLCoordinates* TGLTexture::MappingSCoordinates() const {
    if (!mMapS)
        mMapS = std::make_unique<TGLCoordinates>(const_cast<TGLTexture*>(this), kDefaultPlane, ckVector);
    return mMapS.get();
}

void TGLTexture::SetMappingSCoordinates(const TGLCoordinates* value) {
    MappingSCoordinates()->Assign(value);
    SignalChange(this);
}

TGLCoordinates* TGLTexture::MappingTCoordinates() const {
    if (!mMapT)
        mMapT = std::make_unique<TGLCoordinates>(const_cast<TGLTexture*>(this), kDefaultPlane, ckVector);
    return mMapT.get();
}

void TGLTexture::SetMappingTCoordinates(const TGLCoordinates* value) {
    MappingTCoordinates()->Assign(value);
    SignalChange(this);
}

void TGLTexture::SetDisabled(bool value) {
    if (value == mDisabled) return;
    mDisabled = value;
    if (auto* owner = dynamic_cast<IGLTextureOwner*>(Owner()))
        owner->NotifyTexMapChange(this);
    else
        SignalChange(this);
}

// The test is for the exact class, so an image of a class derived from TGLPersistentImage has its
// name stored too.
bool TGLTexture::StoresImageClassName() const { return &mImage->ClassType() != &TGLPersistentImage::StaticClass(); }

// Reads the member, not the getter, so asking does not create a plane. One that was created but
// still equals the default is not stored.
bool TGLTexture::StoresMappingS() const { return mMapS && !mMapS->EqualsVec4(kDefaultPlane); }

bool TGLTexture::StoresMappingT() const { return mMapT && !mMapT->EqualsVec4(kDefaultPlane); }

// The handler is looked up at call time and may rewrite fileName through the reference; with no
// handler the name stays as it came.
void TGLTexture::RelayTextureNeeded(TObject* sender, std::string& fileName) {
    if (mOnTextureNeeded) mOnTextureNeeded(sender, fileName);
}

}  // namespace tovaro

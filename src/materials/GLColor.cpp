/*
 * Converts colours between packed integers, system colour indices and float vectors, and
 * implements a persistent colour object built on those vectors. Edits to the object end in
 * SignalChange, which has a structure-owning owner rebuild what depends on the colour before the
 * ordinary notification goes on. Initialisation and reading from a stream write the value directly
 * and signal nothing. When defaults are recorded, InitializeColor keeps the starting value, and
 * streaming later omits a colour that still equals it.
 */
#include <tovaro/materials/GLColor.h>

#include <bit>
#include <cmath>
#include <string>

#include <tovaro/base/Assert.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Filer.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/core/GLLimits.h>

namespace tovaro {

namespace {

// Four components of four bytes each, the exact size ReadColor accepts.
constexpr std::size_t kColorSize = 16;

// Red goes in the low byte: RGB(58, 110, 165) is 0xA56E3A.
constexpr TColor RGB(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16; }

// The desktop scheme this platform answers for system colours: a light-grey window background
// (clBtnFace is the program's window colour), blue selection and captions, black text.
constexpr TColor kSystemColorValues[cSystemColorCount] = {
    RGB(200, 200, 200),  // clScrollBar
    RGB(58, 110, 165),   // clBackground
    RGB(10, 36, 106),    // clActiveCaption
    RGB(128, 128, 128),  // clInactiveCaption
    RGB(240, 240, 240),  // clMenu
    RGB(255, 255, 255),  // clWindow
    RGB(100, 100, 100),  // clWindowFrame
    RGB(0, 0, 0),        // clMenuText
    RGB(0, 0, 0),        // clWindowText
    RGB(255, 255, 255),  // clCaptionText
    RGB(180, 180, 180),  // clActiveBorder
    RGB(244, 247, 252),  // clInactiveBorder
    RGB(171, 171, 171),  // clAppWorkSpace
    RGB(51, 153, 255),   // clHighlight
    RGB(255, 255, 255),  // clHighlightText
    RGB(240, 240, 240),  // clBtnFace
    RGB(160, 160, 160),  // clBtnShadow
    RGB(109, 109, 109),  // clGrayText
    RGB(0, 0, 0),        // clBtnText
    RGB(67, 78, 84),     // clInactiveCaptionText
    RGB(255, 255, 255),  // clBtnHighlight
    RGB(105, 105, 105),  // cl3DDkShadow
    RGB(227, 227, 227),  // cl3DLight
    RGB(0, 0, 0),        // clInfoText
    RGB(255, 255, 225),  // clInfoBk
};

constexpr TIntegerIdent kColorIdents[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
    {"clScrollBar", clScrollBar}, {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption}, {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu}, {"clWindow", clWindow}, {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText}, {"clWindowText", clWindowText}, {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder}, {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace}, {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText}, {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText}, {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight}, {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
};

}  // namespace

// The span refers to a static array, so it stays valid for the life of the program.
std::span<const TIntegerIdent> ColorIdents() { return kColorIdents; }

// A colour without the system marker is returned unchanged, its top byte included. A system index
// past the end of the table gives black.
TColor ColorToRGB(TColor colour) {
    if ((colour & 0xFF000000u) != clSystemColor) return colour;
    // Only the low byte names the system colour; the bits between it and the marker are ignored.
    const std::uint32_t index = colour & 0xFFu;
    if (index >= cSystemColorCount) return 0;
    return kSystemColorValues[index];
}

// Clamps each component to 0..1 before scaling, and drops alpha. Halves round away from zero, so
// 0.5 becomes 127.5 and then 128.
TColor ColorFromVector(const TVec4f& colour) {
    const auto byte = [](float c) -> TColor {
        // Written as a negated comparison because every ordered comparison with NaN is false; a
        // plain c <= 0 would let NaN through to lround.
        if (!(c > 0)) return 0;  // NaN too
        if (c >= 1) return 255;
        return static_cast<TColor>(std::lround(c * 255.0f));
    };
    return byte(colour.x) | byte(colour.y) << 8 | byte(colour.z) << 16;
}

// Takes ordinary packed colours as well as system ones. A channel of 240 becomes 240 / 255, about
// 0.941; alpha is passed through without clamping.
TVec4f ColorFromSystem(TColor colour, float alpha) {
    const TColor rgb = ColorToRGB(colour);
    return {float(rgb & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
            float((rgb >> 16) & 0xFF) / 255.0f, alpha};
}

// Built on the first call and shared by later ones. Entries are in index order, so the low byte of
// a system colour is its position here.
const std::array<TVec4f, cSystemColorCount>& SystemColors() {
    static const std::array<TVec4f, cSystemColorCount> table = [] {
        std::array<TVec4f, cSystemColorCount> t{};
        for (int i = 0; i < cSystemColorCount; ++i)
            t[std::size_t(i)] = ColorFromSystem(clSystemColor | TColor(i), 1.0f);
        return t;
    }();
    return table;
}

TOVARO_REGISTER_ABSTRACT(TGLColor, TGLUpdateAbleObject)

// The components travel in the "Color" block; these are for code and editors.
TOVARO_PUBLISHED(TGLColor) {
    props.Float("Red", &TGLColor::Red, &TGLColor::SetRed).Stored(false);
    props.Float("Green", &TGLColor::Green, &TGLColor::SetGreen).Stored(false);
    props.Float("Blue", &TGLColor::Blue, &TGLColor::SetBlue).Stored(false);
    props.Float("Alpha", &TGLColor::Alpha, &TGLColor::SetAlpha).Stored(false);
}

TGLColor::TGLColor(TPersistent* owner) : TGLColor(owner, ColorBlack) {}

// Goes through InitializeColor rather than a setter, so construction can record a default and does
// not signal a change.
TGLColor::TGLColor(TPersistent* owner, const TVec4f& colour, const TNotifyEvent& handler)
    : TGLUpdateAbleObject(owner), mColor(colour) {
    InitializeColor(colour);
    SetOnChangeSignal(handler);
}

std::unique_ptr<TGLColor> TGLColor::CreateWithColor(TPersistent* owner, const TVec4f& colour,
                                                    const TNotifyEvent& handler) {
    return std::make_unique<TGLColor>(owner, colour, handler);
}

TGLColor::~TGLColor() = default;

// If recording is off at this moment no default is stored here, and with none recorded StoresColor
// answers true even for an untouched colour.
void TGLColor::InitializeColor(const TVec4f& colour) {
    mColor = colour;
    if (RecordDefaultCoordinates) SetRecordedDefault(colour);
}

// Index runs from 0 to 3 in the order of kNames. Setting the value already held does nothing,
// which spares the owner a rebuild. NaN never compares equal, so it gets as far as the finite
// check, which comes before the write.
void TGLColor::SetComponent(int index, float value) {
    if (mColor[index] == value) return;
    static constexpr const char* kNames[] = {"Red", "Green", "Blue", "Alpha"};
    CheckFinite(*this, kNames[index], value);
    mColor[index] = value;
    SignalChange(this);
}

// Unlike SetComponent, this signals even when the new value equals the old one.
void TGLColor::SetColorValue(const TVec4f& value) {
    CheckFinite(*this, "Color", value);
    mColor = value;
    SignalChange(this);
}

// Copies only the colour; the change handler and the recorded default of this object are not
// touched here. A null source fails the cast and is left to the base class.
void TGLColor::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLColor*>(source)) {
        mColor = other->mColor;
        SignalChange(this);
        return;
    }
    TGLUpdateAbleObject::Assign(source);
}

// Without an owner it returns before reaching the base class, so no notification is passed on from
// here either.
void TGLColor::SignalChange(TObject* sender) {
    if (!Owner()) return;
    // Colours of scene objects are compiled into their display lists.
    if (auto* structureOwner = dynamic_cast<IGLStructureOwner*>(Owner()))
        structureOwner->InvalidateStructure();
    TGLUpdateAbleObject::SignalChange(sender);
}

bool TGLColor::StoresColor() const {
    const TVec4f* recorded = RecordedDefault();
    return !recorded || !Vec4Equal(mColor, *recorded);
}

// Decodes into a local and checks it before the member is overwritten. The bytes are little-endian
// floats whatever the host: 00 00 80 3F gives 0x3F800000, which is 1.0.
void TGLColor::ReadColor(const std::uint8_t* data, std::size_t size) {
    if (size != kColorSize)
        throw EReadError("Color: 16 bytes expected, " + std::to_string(size) + " found");
    TVec4f colour;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* b = data + 4 * i;
        colour[i] = std::bit_cast<float>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                         std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    }
    CheckFinite(*this, "Color", colour);
    mColor = colour;
}

// The inverse of ReadColor, lowest byte first, so streams written on hosts of either byte order
// are interchangeable.
void TGLColor::WriteColor(std::uint8_t out[16]) const {
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(mColor[i]);
        for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>(bits >> (8 * k));
    }
}

// Whether the block is written is decided by StoresColor at the time of this call. The lambdas
// capture this, so the object must still exist when the filer runs them.
void TGLColor::DefineProperties(TFiler& filer) {
    TGLUpdateAbleObject::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Color", [this](TBinaryReadStream& s) { ReadColor(s.Bytes().data(), s.Size()); },
        [this](TBinaryWriteStream& s) {
            std::uint8_t bytes[kColorSize];
            WriteColor(bytes);
            s.WriteBuffer(bytes, sizeof bytes);
        },
        StoresColor());
}

}  // namespace tovaro

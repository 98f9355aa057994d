// TGLColor: the RGBA colour property object of faces, lights, fog and line objects, with its
// stored form "Color" (red, green, blue, alpha as little-endian IEEE singles, 16 bytes); the
// colour constants; and the conversion of the platform's 32-bit colour values (plain RGB or a
// system-colour index) into colours.
//
// A colour is owned by the object it reports its changes to (face properties, a light, the fog
// settings, a scene object), which creates it in its constructor and frees it with itself. The
// constants and the system-colour table are process-wide and read-only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include <tovaro/base/Events.h>
#include <tovaro/base/VectorTypes.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLUpdateAbleObject.h>

namespace tovaro {

// Implemented by the owners whose display lists bake in the colours and material state they own
// (scene objects): a change of such a property object invalidates the owner's structure before
// the change is reported to it. Scene objects implement it with their InvalidateStructure, which
// marks the display list stale; materials use it too when a library material or a texture switch
// changes what the list must hold.
class IGLStructureOwner {
public:
    virtual void InvalidateStructure() = 0;

protected:
    ~IGLStructureOwner() = default;
};

inline constexpr TVec4f ColorBlack{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr TVec4f ColorGray20{0.2f, 0.2f, 0.2f, 1.0f};
inline constexpr TVec4f ColorGray80{0.8f, 0.8f, 0.8f, 1.0f};
inline constexpr TVec4f ColorWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr TVec4f ColorBlue{0.0f, 0.0f, 1.0f, 1.0f};

// A platform colour value: red in bits 0..7, green 8..15, blue 16..23; a top byte of 0xFF marks a
// system-colour index (0..24) in the low byte instead.
using TColor = std::uint32_t;

inline constexpr int cSystemColorCount = 25;
inline constexpr TColor clSystemColor = 0xFF000000u;
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

// The sixteen plain colours that have names.
inline constexpr TColor clBlack = 0x000000u;
inline constexpr TColor clMaroon = 0x000080u;
inline constexpr TColor clGreen = 0x008000u;
inline constexpr TColor clOlive = 0x008080u;
inline constexpr TColor clNavy = 0x800000u;
inline constexpr TColor clPurple = 0x800080u;
inline constexpr TColor clTeal = 0x808000u;
inline constexpr TColor clGray = 0x808080u;
inline constexpr TColor clSilver = 0xC0C0C0u;
inline constexpr TColor clRed = 0x0000FFu;
inline constexpr TColor clLime = 0x00FF00u;
inline constexpr TColor clYellow = 0x00FFFFu;
inline constexpr TColor clBlue = 0xFF0000u;
inline constexpr TColor clFuchsia = 0xFF00FFu;
inline constexpr TColor clAqua = 0xFFFF00u;
inline constexpr TColor clWhite = 0xFFFFFFu;

// The names a stored description may write for a TColor property (`Color = clBtnFace`): the
// plain colours above and every system colour. Publish a colour property with
// `.Idents(ColorIdents())`.
std::span<const TIntegerIdent> ColorIdents();

// The plain RGB value behind colour: itself unless it names a system colour, then that system
// colour of this platform's desktop scheme. An index past the table resolves to black, as the
// platform's own lookup answers for an unknown index.
TColor ColorToRGB(TColor colour);
// (red, green, blue) / 255 of the resolved colour, with the given alpha.
TVec4f ColorFromSystem(TColor colour, float alpha = 1.0f);
// The plain TColor nearest to colour's red, green and blue (each clamped to 0..1, NaN taken as 0,
// then rounded to 0..255); alpha is dropped, since a TColor has none. For a TColor property such
// as a buffer's BackgroundColor given as a vector: ColorFromSystem(ColorFromVector(v)) is v to
// within 1/510 per component.
TColor ColorFromVector(const TVec4f& colour);
// Entry i is ColorFromSystem(the system colour with index i, 1); built on first use.
const std::array<TVec4f, cSystemColorCount>& SystemColors();

class TGLColor : public TGLUpdateAbleObject {
    TOVARO_CLASS(TGLColor)
public:
    explicit TGLColor(TPersistent* owner);
    // Starts with colour (no signal) and reports its changes to handler as well as to the owner.
    TGLColor(TPersistent* owner, const TVec4f& colour, const TNotifyEvent& handler = {});
    static std::unique_ptr<TGLColor> CreateWithColor(TPersistent* owner, const TVec4f& colour,
                                                     const TNotifyEvent& handler = {});
    ~TGLColor() override;

    // Copies colour without signalling; with RecordDefaultCoordinates on, colour also becomes the
    // value the stored form omits.
    void InitializeColor(const TVec4f& colour);

    float Red() const { return mColor.x; }
    float Green() const { return mColor.y; }
    float Blue() const { return mColor.z; }
    float Alpha() const { return mColor.w; }
    // Each signals only when the value differs from the stored one.
    void SetRed(float value) { SetComponent(0, value); }
    void SetGreen(float value) { SetComponent(1, value); }
    void SetBlue(float value) { SetComponent(2, value); }
    void SetAlpha(float value) { SetComponent(3, value); }

    const TVec4f& ColorValue() const { return mColor; }
    // Always signals, even when the value is the same.
    void SetColorValue(const TVec4f& value);
    // Direct write without notification, for owners that copy several colours and signal once.
    void SetDirectColor(const TVec4f& value) { mColor = value; }
    // The four singles in place, for glMaterialfv, glLightfv, glFogfv and glColor4fv.
    const float* ColorAddress() const { return &mColor.x; }

    // From another TGLColor: its four components, then one signal. Otherwise the assignment error.
    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;
    // Invalidates the structure of an owner that bakes colours in (IGLStructureOwner) first, then
    // reports to the owner and fires OnChangeSignal. Without owner nothing happens.
    void SignalChange(TObject* sender) override;

    // The stored form. Reading takes exactly 16 bytes (no signal) and raises EReadError for any
    // other size, leaving the colour unchanged.
    bool StoresColor() const;
    void ReadColor(const std::uint8_t* data, std::size_t size);
    void WriteColor(std::uint8_t out[16]) const;

private:
    void SetComponent(int index, float value);

    TVec4f mColor;
};

}  // namespace tovaro

// TFrustrum: a pyramid on a rectangular base (BaseWidth x BaseDepth at local y = 0) whose apex
// would be at ApexHeight, cut off at Height. Owned by the scene tree like every scene object;
// its geometry is compiled into the object's display list.
#pragma once

#include <cstdint>

#include <tovaro/objects/Cube.h>

namespace tovaro {

enum TFrustrumPart : std::uint8_t { fpTop, fpBottom, fpFront, fpBack, fpLeft, fpRight };
using TFrustrumParts = TSet<TFrustrumPart, std::uint8_t>;
inline constexpr const char* kFrustrumPartNames[] = {"fpTop", "fpBottom", "fpFront", "fpBack", "fpLeft", "fpRight"};
inline constexpr TFrustrumParts kAllFrustrumParts{fpTop, fpBottom, fpFront, fpBack, fpLeft, fpRight};

class TFrustrum : public TGLSceneObject {
    TOVARO_CLASS(TFrustrum)
public:
    explicit TFrustrum(TComponent* owner) : TGLSceneObject(owner) {}

    // The four sizes refuse negative values. Height never exceeds ApexHeight: raising Height
    // above it raises ApexHeight too, lowering ApexHeight below Height lowers Height.
    float ApexHeight() const { return mApexHeight; }
    void SetApexHeight(float value);
    float BaseDepth() const { return mBaseDepth; }
    void SetBaseDepth(float value);
    float BaseWidth() const { return mBaseWidth; }
    void SetBaseWidth(float value);
    float Height() const { return mHeight; }
    void SetHeight(float value);
    TFrustrumParts Parts() const { return mParts; }
    void SetParts(TFrustrumParts value);
    TNormalDirection NormalDirection() const { return mNormalDirection; }
    void SetNormalDirection(TNormalDirection value);

    // The four sizes travel together as the 16-byte "FrustrumSize" (ApexHeight, BaseDepth,
    // BaseWidth, Height), written only when one differs from its initial value.
    void DefineProperties(TFiler& filer) override;
    void Assign(const TPersistent* source) override;
    void BuildGeometry(TRenderContextInfo& rci) override;

    bool StoresFrustrumSize() const;
    // Exactly 16 bytes straight into the sizes; any other size raises EReadError and changes
    // nothing.
    void ReadFrustrumSize(const std::uint8_t* data, std::size_t size);
    void WriteFrustrumSize(std::uint8_t out[16]) const;

private:
    float mApexHeight = 1.0f;
    float mBaseDepth = 1.0f;
    float mBaseWidth = 1.0f;
    float mHeight = 0.5f;
    TFrustrumParts mParts = kAllFrustrumParts;
    TNormalDirection mNormalDirection = ndOutside;
};

}  // namespace tovaro

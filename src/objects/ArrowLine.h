// TArrowLine: a line body along local Z, from -Height/2 to +Height/2, with optional cone-shaped
// heads at either end. The heads sit beyond the body, straddle its ends or fit inside its
// length, as HeadStackingStyle says. Owned by the scene tree like every scene object.
#pragma once

#include <cstdint>
#include <string>

#include <tovaro/objects/Cylinder.h>

namespace tovaro {

enum TArrowHeadStackingStyle : std::uint8_t { ahssStacked, ahssCentered, ahssIncluded };
inline constexpr const char* kArrowHeadStackingStyleNames[] = {"ahssStacked", "ahssCentered", "ahssIncluded"};

enum TArrowLinePart : std::uint8_t { alLine, alTopArrow, alBottomArrow };
using TArrowLineParts = TSet<TArrowLinePart, std::uint8_t>;
inline constexpr const char* kArrowLinePartNames[] = {"alLine", "alTopArrow", "alBottomArrow"};

class TArrowLine : public TCylinderBase {
    TOVARO_CLASS(TArrowLine)
public:
    explicit TArrowLine(TComponent* owner);

    TArrowLineParts Parts() const { return mParts; }
    void SetParts(TArrowLineParts value);
    float TopRadius() const { return mTopRadius; }
    void SetTopRadius(float value);
    float TopArrowHeadHeight() const { return mTopArrowHeadHeight; }
    void SetTopArrowHeadHeight(float value);
    float TopArrowHeadRadius() const { return mTopArrowHeadRadius; }
    void SetTopArrowHeadRadius(float value);
    float BottomArrowHeadHeight() const { return mBottomArrowHeadHeight; }
    void SetBottomArrowHeadHeight(float value);
    float BottomArrowHeadRadius() const { return mBottomArrowHeadRadius; }
    void SetBottomArrowHeadRadius(float value);
    TArrowHeadStackingStyle HeadStackingStyle() const { return mHeadStackingStyle; }
    void SetHeadStackingStyle(TArrowHeadStackingStyle value);

    void Assign(const TPersistent* source) override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    bool SharedGeometryKey(std::string& key) const override;

private:
    TArrowLineParts mParts{alLine, alTopArrow};
    float mTopRadius = 0.1f;
    float mTopArrowHeadHeight = 0.5f;
    float mTopArrowHeadRadius = 0.2f;
    float mBottomArrowHeadHeight = 0.5f;
    float mBottomArrowHeadRadius = 0.2f;
    TArrowHeadStackingStyle mHeadStackingStyle = ahssStacked;
};

}  // namespace tovaro

// TTeapot: the classic teapot as ten bicubic Bezier patches, mirrored into 32 surface pieces and
// evaluated by OpenGL's two-dimensional evaluators on a grid. Owned by the scene tree like every
// scene object; its geometry is compiled into the object's display list.
#pragma once

#include <cstdint>

#include <tovaro/scene/GLSceneObject.h>

namespace tovaro {

inline constexpr int kTeapotControlPointCount = 127;
inline constexpr int kTeapotPatchCount = 10;
// The points the patch table indexes, x, y, z (TeapotData.cpp).
extern const float kTeapotControlPoints[kTeapotControlPointCount][3];
// Sixteen control-point indices per patch, row by row.
extern const std::uint8_t kTeapotPatches[kTeapotPatchCount][16];

class TTeapot : public TGLSceneObject {
    TOVARO_CLASS(TTeapot)
public:
    explicit TTeapot(TComponent* owner) : TGLSceneObject(owner) {}

    // Grid divisions per patch side; not published. Raised to 2 when a build finds it lower.
    std::int32_t GridSize() const { return mGrid; }
    void SetGridSize(std::int32_t value);

    void BuildGeometry(TRenderContextInfo& rci) override;

private:
    std::int32_t mGrid = 5;
};

}  // namespace tovaro

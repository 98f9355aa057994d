// Drawable scene objects for the rendering tests, standing in for the primitives: a box of the
// object's size (its Scale, centred on its position) with outward normals, whose geometry calls
// can be counted; and the arithmetic the pixel tests use to find where a point is drawn.
#pragma once

#include <cstdint>

#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/scene/GLSceneObject.h>

namespace tovaro::testing {

// A unit box (-0.5..0.5 on each axis, scaled by the object's Scale through its matrix) drawn as
// six quads with outward normals, counter-clockwise seen from outside. With frontOnly only the
// +z face is drawn.
class TTestBox : public TGLSceneObject {
    TOVARO_CLASS(TTestBox)
public:
    explicit TTestBox(TComponent* owner) : TGLSceneObject(owner) {}

    void BuildGeometry(TRenderContextInfo& rci) override;

    int builds = 0;
    bool frontOnly = false;
};

// The pixel of a frame (x to the right, y up from the bottom row), RGB.
struct TPixel {
    int r, g, b;
};
TPixel PixelAt(const TGLBitmap32& frame, int x, int y);

// Where a point in eye space (camera at the origin looking along -z) falls in a width x height
// viewport of a perspective camera with the given focal length and scene scale at 96 DPI,
// worked from the camera's projection formulas: the near plane at 2 f 96 / (25.4 m) and the
// window half-size (w or h) / (2 s m) on it, m the larger side.
struct TProjected {
    double x, y;
};
TProjected ProjectEyePoint(double x, double y, double z, int width, int height, double focalLength,
                           double sceneScale = 1);

}  // namespace tovaro::testing

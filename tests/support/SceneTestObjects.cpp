/*
 * Draws the test box and holds the arithmetic of the pixel tests: ProjectEyePoint says where a
 * point lands, and PixelAt reads the colour there.
 */
#include "support/SceneTestObjects.h"

#include <algorithm>

#include <tovaro/component/Component.h>
#include <tovaro/gl/GLBinding.h>

namespace tovaro::testing {

TOVARO_REGISTER_COMPONENT(TTestBox, TGLSceneObject)

void TTestBox::BuildGeometry(TRenderContextInfo&) {
    ++builds;
    // For each face: the normal and the four corners, counter-clockwise seen from outside.
    static const float faces[6][5][3] = {
        {{0, 0, 1}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}},
        {{0, 0, -1}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}},
        {{1, 0, 0}, {0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {{-1, 0, 0}, {-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}},
        {{0, 1, 0}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}},
        {{0, -1, 0}, {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}},
    };
    glBegin(GL_QUADS);
    // The +z face must stay first in the table, since frontOnly draws just row 0.
    for (int f = 0; f < (frontOnly ? 1 : 6); ++f) {
        glNormal3fv(faces[f][0]);
        for (int v = 1; v <= 4; ++v) glVertex3fv(faces[f][v]);
    }
    glEnd();
}

TPixel PixelAt(const TGLBitmap32& frame, int x, int y) {
    // Rows are packed at four bytes per pixel: in a frame 10 wide, (3, 2) starts at byte 92.
    // Coordinates must lie inside the frame.
    const uint8_t* p = frame.Data() + (static_cast<size_t>(y) * static_cast<size_t>(frame.Width()) + x) * 4;
    return {p[0], p[1], p[2]};
}

// Needs a negative z. For a 200 x 200 view, focal length 25.4 and scale 1, the near plane is at
// 0.96 with a half-width of 0.5, so (0.5, 0, -1.92) gives xn 0.5 and lands at (150, 100).
TProjected ProjectEyePoint(double x, double y, double z, int width, int height, double focalLength,
                           double sceneScale) {
    const double m = std::max(width, height);
    const double nearPlane = 2 * focalLength * 96 / (25.4 * m);
    const double right = width / (2 * sceneScale * m);
    const double top = height / (2 * sceneScale * m);
    // On the near plane, then into [-1, 1] and pixels.
    const double xn = (x * nearPlane / -z) / right;
    const double yn = (y * nearPlane / -z) / top;
    return {(xn + 1) / 2 * width, (yn + 1) / 2 * height};
}

}  // namespace tovaro::testing

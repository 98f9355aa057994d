/*
 * Draws the teapot by expanding indexed patches into control nets that OpenGL evaluates as filled
 * meshes. FillNet looks up the points and mirrors them as asked; BuildGeometry loads the nets one
 * at a time under a temporary matrix and attribute state. Changing the grid size only invalidates
 * the structure, so the new value is used at the next build.
 */
#include <tovaro/objects/Teapot.h>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>

namespace tovaro {

const std::uint8_t kTeapotPatches[kTeapotPatchCount][16] = {
    {102, 103, 104, 105, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27},
    {24, 25, 26, 27, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40},
    {96, 96, 96, 96, 97, 98, 99, 100, 101, 101, 101, 101, 0, 1, 2, 3},
    {0, 1, 2, 3, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
    {118, 118, 118, 118, 124, 122, 119, 121, 123, 126, 125, 120, 40, 39, 38, 37},
    {41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56},
    {53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 28, 65, 66, 67},
    {68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83},
    {80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95},
};

namespace {

// The body, lid and bottom patches (the first six) are quarter shells mirrored four ways; the
// handle and spout are halves mirrored once.
constexpr int kFourWayPatches = 6;

using TNet = float[4][4][3];

// net[j][k] := the control point of patch i at row j, column k (or column 3 - k when reversed),
// with the x and y components multiplied by the signs given.
void FillNet(TNet& net, int patch, bool reversed, float xSign, float ySign) {
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) {
            // Mirroring one axis flips the winding, so BuildGeometry pairs a single sign change
            // with reversed columns; two changes are a half turn and need no reversal. Reversed,
            // row 1 column 0 reads entry 4 + 3 = 7 instead of 4.
            const float* p = kTeapotControlPoints[kTeapotPatches[patch][4 * j + (reversed ? 3 - k : k)]];
            net[j][k][0] = p[0] * xSign;
            net[j][k][1] = p[1] * ySign;
            net[j][k][2] = p[2];
        }
}

}  // namespace

TOVARO_DEFINE_CLASS_INFO(TTeapot, TGLSceneObject,
                         [](TObject* owner) -> TObject* { return new TTeapot(CheckedCast<TComponent>(owner)); })

void TTeapot::SetGridSize(std::int32_t value) {
    if (value == mGrid) return;
    mGrid = value;
    InvalidateStructure();
}

void TTeapot::BuildGeometry(TRenderContextInfo&) {
    static const float kTex[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Written to the field directly, because SetGridSize would invalidate the structure during its
    // own build.
    if (mGrid < 2) mGrid = 2;
    const std::int32_t g = mGrid;
    glPushMatrix();
    // Vertices are scaled, then turned, then lowered: (0, 0, 1) ends at (0, -0.1, 0), so the
    // data's z becomes height.
    glTranslatef(0, -0.25f, 0);
    glRotatef(-90, 1, 0, 0);
    glScalef(0.15f, 0.15f, 0.15f);
    glPushAttrib(GL_EVAL_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
    InvertFrontFace();
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_MAP2_VERTEX_3);
    glEnable(GL_MAP2_TEXTURE_COORD_2);
    TNet nets[4];
    for (int i = 0; i < kTeapotPatchCount; ++i) {
        const bool fourWay = i < kFourWayPatches;
        FillNet(nets[0], i, false, 1, 1);
        FillNet(nets[1], i, true, 1, -1);
        if (fourWay) {
            FillNet(nets[2], i, true, -1, 1);
            FillNet(nets[3], i, false, -1, -1);
        }
        glMapGrid2f(g, 0, 1, g, 0, 1);
        glMap2f(GL_MAP2_TEXTURE_COORD_2, 0, 1, 2, 2, 0, 1, 4, 2, kTex);
        for (int n = 0; n < (fourWay ? 4 : 2); ++n) {
            // Strides count floats: 3 to the next column, 12 to the next row, so u follows k and v
            // follows j. GL_AUTO_NORMAL derives the normals from these directions.
            glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 4, 0, 1, 12, 4, &nets[n][0][0][0]);
            glEvalMesh2(GL_FILL, 0, g, 0, g);
        }
    }
    InvertFrontFace();
    glPopAttrib();
    glPopMatrix();
}

}  // namespace tovaro

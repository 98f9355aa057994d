/*
 * Draws a regular dodecahedron from two constant tables, one of corner positions and one of five
 * corner indices per face. DrawDodecahedron walks the faces, derives each flat normal from three
 * corners and sends the face as one fan, inside its own matrix push and pop. BuildGeometry only
 * forwards to it.
 */
#include <tovaro/objects/Dodecahedron.h>

#include <tovaro/base/VectorGeometry.h>
#include <tovaro/gl/GLBinding.h>

namespace tovaro {

namespace {

constexpr float kPhi = 1.618034f;
constexpr float kInvPhi = 0.618034f;

// Since 1.618² + 0.618² is about 3, the same as 1² + 1² + 1², all corners lie at one distance from
// the centre.
constexpr float kVertices[20][3] = {
    {-kPhi, 0, kInvPhi}, {-kPhi, 0, -kInvPhi}, {kPhi, 0, -kInvPhi}, {kPhi, 0, kInvPhi},
    {kInvPhi, -kPhi, 0}, {-kInvPhi, -kPhi, 0}, {-kInvPhi, kPhi, 0}, {kInvPhi, kPhi, 0},
    {0, kInvPhi, -kPhi}, {0, -kInvPhi, -kPhi}, {0, -kInvPhi, kPhi}, {0, kInvPhi, kPhi},
    {-1, -1, 1},         {-1, -1, -1},         {1, -1, -1},         {1, -1, 1},
    {-1, 1, 1},          {-1, 1, -1},          {1, 1, -1},          {1, 1, 1},
};

// Corners run counter-clockwise seen from outside. The normal is computed from this order, so
// reversing a row would turn that face's normal inward.
constexpr int kFaces[12][5] = {
    {0, 12, 10, 11, 16}, {1, 17, 8, 9, 13},  {2, 14, 9, 8, 18},  {3, 19, 11, 10, 15},
    {4, 14, 2, 3, 15},   {5, 12, 0, 1, 13},  {6, 17, 1, 0, 16},  {7, 19, 3, 2, 18},
    {8, 17, 6, 7, 18},   {9, 14, 4, 5, 13},  {10, 12, 5, 4, 15}, {11, 19, 7, 6, 16},
};

TVec3f Vertex(int index) { return {kVertices[index][0], kVertices[index][1], kVertices[index][2]}; }

TVec3f Minus(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace

void DrawDodecahedron() {
    glPushMatrix();
    glScalef(0.3f, 0.3f, 0.3f);
    for (const auto& face : kFaces) {
        const TVec3f n = Vec3Normalized(Vec3Cross(Minus(Vertex(face[2]), Vertex(face[1])),
                                                  Minus(Vertex(face[0]), Vertex(face[1]))));
        glBegin(GL_TRIANGLE_FAN);
        glNormal3fv(&n.x);
        for (int index : face) glVertex3fv(kVertices[index]);
        glEnd();
    }
    glPopMatrix();
}

TOVARO_DEFINE_CLASS_INFO(TDodecahedron, TGLSceneObject,
                         [](TObject* owner) -> TObject* { return new TDodecahedron(CheckedCast<TComponent>(owner)); })

void TDodecahedron::BuildGeometry(TRenderContextInfo&) { DrawDodecahedron(); }

}  // namespace tovaro

// TDodecahedron: a regular dodecahedron of twelve pentagons, and DrawDodecahedron, the routine
// that draws it and that the line objects also use for their node markers. Owned by the scene
// tree like every scene object; its geometry is compiled into the object's display list.
#pragma once

#include <tovaro/scene/GLSceneObject.h>

namespace tovaro {

// Twelve flat-shaded triangle fans of five vertices, vertices scaled by 0.3 (circumradius about
// 0.52), each face with its outward unit normal.
void DrawDodecahedron();

class TDodecahedron : public TGLSceneObject {
    TOVARO_CLASS(TDodecahedron)
public:
    explicit TDodecahedron(TComponent* owner) : TGLSceneObject(owner) {}

    void BuildGeometry(TRenderContextInfo& rci) override;
};

}  // namespace tovaro

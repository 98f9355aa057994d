// TQuadricObject: the base of the round primitives (sphere, disk, cone, cylinder, annulus, arrow
// line). It holds how normals are generated and which way they face, and sets up the GLU quadric
// objects through which its descendants draw. Every geometry build creates its own quadric and
// deletes it before returning (TGLQuadric); no GLU object outlives a build. The results go into
// the object's display list: none of these classes sets NoDisplayList.
#pragma once

#include <cstdint>

#include <tovaro/gl/GLTypes.h>
#include <tovaro/objects/Cube.h>

namespace tovaro {

enum TNormalSmoothing : std::uint8_t { nsFlat, nsSmooth, nsNone };
inline constexpr const char* kNormalSmoothingNames[] = {"nsFlat", "nsSmooth", "nsNone"};

// A GLU quadric for the length of one geometry build: deleted when the build ends, also when it
// raises.
class TGLQuadric {
public:
    TGLQuadric();
    ~TGLQuadric();
    TGLQuadric(const TGLQuadric&) = delete;
    TGLQuadric& operator=(const TGLQuadric&) = delete;
    GLUquadric* Get() const { return mQuadric; }
    // gluNewQuadric answers null when GLU is out of memory; the build then draws nothing.
    explicit operator bool() const { return mQuadric != nullptr; }

private:
    GLUquadric* mQuadric;
};

class TQuadricObject : public TGLSceneObject {
    TOVARO_CLASS(TQuadricObject)
public:
    explicit TQuadricObject(TComponent* owner) : TGLSceneObject(owner) {}

    TNormalSmoothing Normals() const { return mNormals; }
    void SetNormals(TNormalSmoothing value);
    TNormalDirection NormalDirection() const { return mNormalDirection; }
    void SetNormalDirection(TNormalDirection value);

    // From another quadric object: Normals and NormalDirection, then the custom scene object's
    // assignment.
    void Assign(const TPersistent* source) override;

protected:
    // Filled polygons, the normals Normals asks for, the orientation of NormalDirection, texture
    // coordinates generated.
    void SetupQuadric(GLUquadric* q) const;
    void ApplyNormalOrientation(GLUquadric* q) const;
    // The opposite orientation, for bottom caps, which face the other way.
    void ApplyInvertedOrientation(GLUquadric* q) const;

private:
    TNormalSmoothing mNormals = nsSmooth;
    TNormalDirection mNormalDirection = ndOutside;
};

}  // namespace tovaro

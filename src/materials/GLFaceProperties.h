// TGLFaceProperties: the lighting colours, shininess and polygon mode of one side of a surface,
// and the sending of them to OpenGL through the state caches.
//
// Owned by a material (front faces at its construction, back faces on first use), which frees
// them; the face properties own and free their four colours.
#pragma once

#include <cstdint>
#include <memory>

#include <tovaro/base/InPlace.h>
#include <tovaro/core/GLUpdateAbleObject.h>
#include <tovaro/gl/GLTypes.h>
#include <tovaro/materials/GLColor.h>

namespace tovaro {

// The value names and their order are the stored form.
enum TPolygonMode : std::uint8_t { pmFill, pmLines, pmPoints };
inline constexpr const char* kPolygonModeNames[] = {"pmFill", "pmLines", "pmPoints"};

// GL_FILL, GL_LINE or GL_POINT.
GLenum GLPolygonModeOf(TPolygonMode mode);

// 0..128, the range glMateriali accepts for GL_SHININESS.
using TShininess = std::uint8_t;
inline constexpr TShininess cMaxShininess = 128;

class TGLFaceProperties : public TGLUpdateAbleObject {
    TOVARO_CLASS(TGLFaceProperties)
public:
    explicit TGLFaceProperties(TPersistent* owner);
    ~TGLFaceProperties() override;

    TGLColor* Ambient() const { return mAmbient.get(); }
    TGLColor* Diffuse() const { return mDiffuse.get(); }
    TGLColor* Emission() const { return mEmission.get(); }
    TGLColor* Specular() const { return mSpecular.get(); }
    // Copy the given colour's four components into the owned one and signal.
    void SetAmbient(const TGLColor* value);
    void SetDiffuse(const TGLColor* value);
    void SetEmission(const TGLColor* value);
    void SetSpecular(const TGLColor* value);

    TShininess Shininess() const { return mShininess; }
    // A value above 128 is an assertion failure and changes nothing.
    void SetShininess(TShininess value);
    TPolygonMode PolygonMode() const { return mPolygonMode; }
    void SetPolygonMode(TPolygonMode value);

    // The values of new face properties, and no change handler on the face or its colours.
    bool HoldsDefaults() const;

    // From other face properties: all four colours, shininess and polygon mode, then one signal.
    // Any other source is ignored.
    void Assign(const TPersistent* source) override;

    // face is GL_FRONT or GL_BACK. With full (lighting on, or a back side) the material colours go
    // through SetMaterialColorsCached; without, only glColor4fv of the diffuse colour. The
    // polygon mode goes through SetPolygonModeCached either way.
    void ApplyFace(GLenum face, bool full) const;

private:
    // First, so that they fill the base's last bytes.
    TShininess mShininess = 0;
    TPolygonMode mPolygonMode = pmFill;
    // In place: every material has two faces of four colours, and a block for each colour was a
    // large share of a scene object's heap.
    TInPlace<TGLColor> mAmbient;
    TInPlace<TGLColor> mDiffuse;
    TInPlace<TGLColor> mSpecular;
    TInPlace<TGLColor> mEmission;
};

}  // namespace tovaro

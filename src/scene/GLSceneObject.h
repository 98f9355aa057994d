// The intermediate classes every drawable object derives from.
//
// TGLCustomSceneObject owns a material and applies it around its geometry; it is the base of the
// primitives. TGLImmaterialSceneObject publishes the transformation and traversal settings (its
// material stays at the defaults unless code changes it), and TGLSceneObject publishes the
// material too. A scene object owns its material; the material reports changes to it (a colour
// stales the display list, a blending change repaints).
#pragma once

#include <memory>
#include <string>

#include <tovaro/materials/GLMaterial.h>
#include <tovaro/scene/GLBaseSceneObject.h>

namespace tovaro {

class TGLCustomSceneObject : public TGLBaseSceneObject {
    TOVARO_CLASS(TGLCustomSceneObject)
public:
    explicit TGLCustomSceneObject(TComponent* owner);
    ~TGLCustomSceneObject() override;

    TGLMaterial* Material() const { return mMaterial.get(); }
    // The owned material takes the given one's values and the object signals a change.
    void SetMaterial(const TGLMaterial* value);
    const std::string& Hint() const;
    void SetHint(const std::string& value);

    // Blended whenever the material does not draw opaque.
    bool DrawsBlended() override;
    // Applies the material around the geometry, once per pass the material asks for; with the
    // record's ignore-materials flag the geometry is drawn bare.
    void DrawObject(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    // Also releases the material's OpenGL objects, which live in the same context.
    void ReleaseListHandle() override;
    // From another custom scene object: material and hint, then the base assignment.
    void Assign(const TPersistent* source) override;
    void Loaded() override;

private:
    // In place: read for every object of every frame, one heap block fewer to reach.
    TInPlace<TGLMaterial> mMaterial;
    // Few objects have a hint.
    std::unique_ptr<std::string> mHint;
};

class TGLImmaterialSceneObject : public TGLCustomSceneObject {
    TOVARO_CLASS(TGLImmaterialSceneObject)
public:
    explicit TGLImmaterialSceneObject(TComponent* owner) : TGLCustomSceneObject(owner) {}
};

class TGLSceneObject : public TGLImmaterialSceneObject {
    TOVARO_CLASS(TGLSceneObject)
public:
    explicit TGLSceneObject(TComponent* owner) : TGLImmaterialSceneObject(owner) {}
};

}  // namespace tovaro

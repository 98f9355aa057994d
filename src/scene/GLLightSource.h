// TGLLightSource: the scene object that stands for one OpenGL light. It holds the light's style,
// attenuation and spot parameters and the light number the scene gives it when it joins the
// tree (GL_LIGHT0 + its slot; 0 without a slot). It has no geometry; the scene sends its
// parameters to OpenGL at each frame.
//
// Owned like any scene object; it owns its spot direction. Its slot in the scene is freed when it
// leaves the tree or is freed.
#pragma once

#include <tovaro/materials/GLColor.h>
#include <tovaro/scene/GLBaseSceneObject.h>

namespace tovaro {

enum TLightStyle : uint8_t { lsSpot, lsOmni, lsParallel };
inline constexpr const char* kLightStyleNames[] = {"lsSpot", "lsOmni", "lsParallel"};

class TGLLightSource : public TGLBaseSceneObject {
    TOVARO_CLASS(TGLLightSource)
public:
    explicit TGLLightSource(TComponent* owner);
    ~TGLLightSource() override;

    // GL_LIGHT0 + slot while the scene has given it a slot, else 0.
    uint32_t LightNumber() const { return mLightNumber; }

    // The light's colours; each setter copies the colour value and reports one change.
    TGLColor* Ambient() const { return mAmbient.get(); }
    void SetAmbient(const TGLColor* value);
    TGLColor* Diffuse() const { return mDiffuse.get(); }
    void SetDiffuse(const TGLColor* value);
    TGLColor* Specular() const { return mSpecular.get(); }
    void SetSpecular(const TGLColor* value);

    // The spot axis; for a parallel light the direction it shines along.
    TGLCoordinates* SpotDirection() const { return mSpotDirection.get(); }
    // Copies the four components, then forces w to 0.
    void SetSpotDirection(const TGLCoordinates* value);
    float SpotExponent() const { return mSpotExponent; }
    void SetSpotExponent(float value);
    // Degrees; 180 means no spot.
    float SpotCutOff() const { return mSpotCutOff; }
    void SetSpotCutOff(float value);
    float ConstAttenuation() const { return mConstAttenuation; }
    void SetConstAttenuation(float value);
    float LinearAttenuation() const { return mLinearAttenuation; }
    void SetLinearAttenuation(float value);
    float QuadraticAttenuation() const { return mQuadraticAttenuation; }
    void SetQuadraticAttenuation(float value);
    bool Shining() const { return mShining; }
    void SetShining(bool value);
    TLightStyle LightStyle() const { return mLightStyle; }
    void SetLightStyle(TLightStyle value);

    // A light has no geometry: only its children are drawn.
    void DrawObject(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    // A light is never hit and never compiles a display list.
    uint32_t CompiledList(TRenderContextInfo& rci) override;
    bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                      TVec4f* hitNormal) override;

private:
    friend class TGLScene;  // gives and takes the light number

    void SetSingle(float& field, float value);

    uint32_t mLightNumber = 0;
    void SetColor(TGLColor& field, const TGLColor* value);

    std::unique_ptr<TGLColor> mAmbient;
    std::unique_ptr<TGLColor> mDiffuse;
    std::unique_ptr<TGLColor> mSpecular;
    std::unique_ptr<TGLCoordinates> mSpotDirection;
    float mSpotExponent = 0;
    float mSpotCutOff = 180;
    float mConstAttenuation = 1;
    float mLinearAttenuation = 0;
    float mQuadraticAttenuation = 0;
    bool mShining = true;
    TLightStyle mLightStyle = lsSpot;
};

}  // namespace tovaro

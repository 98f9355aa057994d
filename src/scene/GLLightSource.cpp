/*
 * Keeps the parameters of one light and puts a check in front of the ones OpenGL restricts.
 * Setters store or copy the value and then call SignalChange; the scene reads the stored values
 * back when it sends its lights to OpenGL. Published properties use the same setters as code, so a
 * value read from a description meets the same range checks. The light number is not set here: the
 * scene writes it while the light holds a slot, and the destructor gives that slot back.
 */
#include <tovaro/scene/GLLightSource.h>

#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {

TOVARO_REGISTER_COMPONENT(TGLLightSource, TGLBaseSceneObject)

// Ambient, Diffuse and Specular join this table, in their places before ConstAttenuation,
// LinearAttenuation and SpotCutOff, with the colour property objects.
TOVARO_PUBLISHED(TGLLightSource) {
    props.Object("Ambient", &TGLLightSource::Ambient, &TGLLightSource::SetAmbient);
    props.Float("ConstAttenuation", &TGLLightSource::ConstAttenuation, &TGLLightSource::SetConstAttenuation);
    props.Object("Diffuse", &TGLLightSource::Diffuse, &TGLLightSource::SetDiffuse);
    props.Float("LinearAttenuation", &TGLLightSource::LinearAttenuation,
                &TGLLightSource::SetLinearAttenuation);
    props.Float("QuadraticAttenuation", &TGLLightSource::QuadraticAttenuation,
                &TGLLightSource::SetQuadraticAttenuation);
    props.Object("Position", &TGLLightSource::Position, &TGLLightSource::SetPosition);
    props.Enum("LightStyle", &TGLLightSource::LightStyle, &TGLLightSource::SetLightStyle, kLightStyleNames)
        .Default(lsSpot);
    props.Boolean("Shining", &TGLLightSource::Shining, &TGLLightSource::SetShining).Default(true);
    props.Object("Specular", &TGLLightSource::Specular, &TGLLightSource::SetSpecular);
    props.Float("SpotCutOff", &TGLLightSource::SpotCutOff, &TGLLightSource::SetSpotCutOff);
    props.Object("SpotDirection", &TGLLightSource::SpotDirection, &TGLLightSource::SetSpotDirection);
    props.Float("SpotExponent", &TGLLightSource::SpotExponent, &TGLLightSource::SetSpotExponent);
    props.Event("OnProgress", &TGLLightSource::OnProgress, &TGLLightSource::SetOnProgress);
}

// A new light gives white diffuse light only, and its axis points down -Z, OpenGL's own default
// spot direction. The axis has w = 0 because the scene also sends it as GL_POSITION for a parallel
// light, where w = 0 means a direction and not a place.
TGLLightSource::TGLLightSource(TComponent* owner)
    : TGLBaseSceneObject(owner),
      mAmbient(std::make_unique<TGLColor>(this, ColorBlack)),
      mDiffuse(std::make_unique<TGLColor>(this, ColorWhite)),
      mSpecular(std::make_unique<TGLColor>(this, ColorBlack)),
      mSpotDirection(std::make_unique<TGLCoordinates>(this, TVec4f{0, 0, -1, 0}, ckVector)) {}

TGLLightSource::~TGLLightSource() {
    // Whatever path frees the light (its parent's FreeAllChildren clears the parent link first),
    // the scene must not keep a slot pointing at it.
    if (Scene()) Scene()->UnregisterLight(this);
}

// Copies into the light's own colour object, so pointers handed out by Ambient() and its siblings
// stay valid. Null changes nothing; an equal colour is still signalled.
void TGLLightSource::SetColor(TGLColor& field, const TGLColor* value) {
    if (!value) return;
    field.SetColorValue(value->ColorValue());
    SignalChange(this);
}

void TGLLightSource::SetAmbient(const TGLColor* value) { SetColor(*mAmbient, value); }
void TGLLightSource::SetDiffuse(const TGLColor* value) { SetColor(*mDiffuse, value); }
void TGLLightSource::SetSpecular(const TGLColor* value) { SetColor(*mSpecular, value); }

void TGLLightSource::SetSpotDirection(const TGLCoordinates* value) {
    if (!value) return;
    mSpotDirection->SetDirectValue(value->AsVec4());
    // With w left at 1, OpenGL would take a parallel light's direction for a point: (0, -1, 0, 1)
    // is stored as (0, -1, 0, 0).
    mSpotDirection->SetComponent(3, 0.0f);
    SignalChange(this);
}

// An equal value returns early, so setting a property again causes no redraw.
void TGLLightSource::SetSingle(float& field, float value) {
    if (value == field) return;
    field = value;
    SignalChange(this);
}

// The ranges OpenGL accepts for these (glLightf answers anything else with GL_INVALID_VALUE).
void TGLLightSource::SetSpotExponent(float value) {
    // The check comes before the store: when it raises, the field keeps its old value and nothing
    // is signalled.
    CheckRange(*this, "SpotExponent", value, 0.0f, 128.0f);
    SetSingle(mSpotExponent, value);
}
void TGLLightSource::SetSpotCutOff(float value) {
    // 180 skips the check because OpenGL accepts it apart from the range 0 to 90: 90 passes, 120
    // does not.
    if (value != 180) CheckRange(*this, "SpotCutOff", value, 0.0f, 90.0f);
    SetSingle(mSpotCutOff, value);
}
void TGLLightSource::SetConstAttenuation(float value) {
    CheckNonNegative(*this, "ConstAttenuation", value);
    SetSingle(mConstAttenuation, value);
}
void TGLLightSource::SetLinearAttenuation(float value) {
    CheckNonNegative(*this, "LinearAttenuation", value);
    SetSingle(mLinearAttenuation, value);
}
void TGLLightSource::SetQuadraticAttenuation(float value) {
    CheckNonNegative(*this, "QuadraticAttenuation", value);
    SetSingle(mQuadraticAttenuation, value);
}

void TGLLightSource::SetShining(bool value) {
    if (value == mShining) return;
    mShining = value;
    SignalChange(this);
}

void TGLLightSource::SetLightStyle(TLightStyle value) {
    if (value == mLightStyle) return;
    mLightStyle = value;
    SignalChange(this);
}

void TGLLightSource::DrawObject(TRenderContextInfo& rci, bool, bool drawChildren) {
    // The range is inclusive; without the count test an empty light would ask for children 0 to
    // -1.
    if (drawChildren && ChildCount() > 0) DrawChildren(0, ChildCount() - 1, rci);
}

uint32_t TGLLightSource::CompiledList(TRenderContextInfo&) { return 0; }

// A miss also lets the scene's ray search go on to the light's children, which can still be hit.
bool TGLLightSource::IntersectRay(const TVec4f&, const TVec4f&, TVec4f*, TVec4f*) { return false; }

}  // namespace tovaro

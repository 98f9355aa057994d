// Fuzz target for stored scenes: descriptions read into the engine's own scene classes (scene,
// camera, light source, and an object class publishing the transformation as the drawable
// classes do), with their binary stored forms: "Coordinates", "BehavioursData", "EffectsData".
//
// An input must either fail with EReadError or be read; what was read is written, read back and
// written again, and the two writes must be equal. Then the tree is used the way a frame and
// the input handlers use it (matrices, a ray query, time, orbiting) and freed. Anything else (a
// crash, a leak, another exception, a mismatch) is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Properties.h>
#include <tovaro/scene/GLBehaviours.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro::fuzz {

class TFzSceneObject : public TGLBaseSceneObject {
    TOVARO_CLASS(TFzSceneObject)
public:
    explicit TFzSceneObject(TComponent* owner) : TGLBaseSceneObject(owner) {}
};

class TFzBehaviour : public TGLBehaviour {
    TOVARO_CLASS(TFzBehaviour)
public:
    explicit TFzBehaviour(TXCollection* owner) : TGLBehaviour(owner) {}
    std::string DisplayTitle() const override { return "Fuzz behaviour"; }
};

class TFzEffect : public TGLObjectEffect {
    TOVARO_CLASS(TFzEffect)
public:
    explicit TFzEffect(TXCollection* owner) : TGLObjectEffect(owner) {}
    std::string DisplayTitle() const override { return "Fuzz effect"; }
};

TOVARO_REGISTER_COMPONENT(TFzSceneObject, TGLBaseSceneObject)
TOVARO_REGISTER_XCOLLECTION_ITEM(TFzBehaviour, TGLBehaviour)
TOVARO_REGISTER_XCOLLECTION_ITEM(TFzEffect, TGLObjectEffect)

TOVARO_PUBLISHED(TFzSceneObject) {
    props.Enum("ObjectsSorting", &TFzSceneObject::ObjectsSorting, &TFzSceneObject::SetObjectsSorting,
               kObjectsSortingNames)
        .Default(osInherited);
    props.Enum("VisibilityCulling", &TFzSceneObject::VisibilityCulling, &TFzSceneObject::SetVisibilityCulling,
               kVisibilityCullingNames)
        .Default(vcInherited);
    props.Object("Direction", &TFzSceneObject::Direction, &TFzSceneObject::SetDirection);
    props.Float("PitchAngle", &TFzSceneObject::PitchAngle, &TFzSceneObject::SetPitchAngle).Stored(false);
    props.Object("Position", &TFzSceneObject::Position, &TFzSceneObject::SetPosition);
    props.Float("RollAngle", &TFzSceneObject::RollAngle, &TFzSceneObject::SetRollAngle).Stored(false);
    props.Object("Scale", &TFzSceneObject::Scale, &TFzSceneObject::SetScale);
    props.Boolean("ShowAxes", &TFzSceneObject::ShowAxes, &TFzSceneObject::SetShowAxes).Default(false);
    props.Enum("TransformationMode", &TFzSceneObject::TransformationMode,
               &TFzSceneObject::SetTransformationMode, kTransformationModeNames)
        .Default(tmLocal);
    props.Float("TurnAngle", &TFzSceneObject::TurnAngle, &TFzSceneObject::SetTurnAngle).Stored(false);
    props.Object("Up", &TFzSceneObject::Up, &TFzSceneObject::SetUp);
    props.Boolean("Visible", &TFzSceneObject::Visible, &TFzSceneObject::SetVisible).Default(true);
}

namespace {

const bool kItemsRegistered = [] {
    RegisterXCollectionItemClass(TFzBehaviour::StaticClass());
    RegisterXCollectionItemClass(TFzEffect::StaticClass());
    return true;
}();

void Exercise(TGLBaseSceneObject* object, TGLCamera*& anyCamera) {
    object->WorldMatrix();
    object->InverseWorldMatrix();
    object->SetTurnAngle(object->TurnAngle() + 4);
    if (auto* camera = dynamic_cast<TGLCamera*>(object)) anyCamera = camera;
    for (int i = 0; i < object->ChildCount(); ++i) Exercise(object->ChildAt(i), anyCamera);
}

}  // namespace
}  // namespace tovaro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovaro;
    (void)fuzz::kItemsRegistered;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TComponent form;
    try {
        ReadDescription(text, form);
    } catch (const EReadError&) {
        return 0;
    }
    const std::string first = WriteDescription(form);
    {
        TComponent again;
        ReadDescription(first, again);  // what the writer wrote must read
        if (WriteDescription(again) != first) std::abort();
    }
    for (int i = 0; i < form.ComponentCount(); ++i) {
        auto* scene = dynamic_cast<TGLScene*>(form.Components(i));
        if (!scene) continue;
        TGLCamera* camera = nullptr;
        fuzz::Exercise(scene->ObjectRoot(), camera);
        fuzz::Exercise(scene->CameraRoot(), camera);
        scene->FirstRayHit({0, 0, 10, 1}, {0, 0, -1, 0});
        scene->AdvanceTime({0.005, 1});
        if (camera) {
            camera->OrbitAroundTarget(3, -7);
            camera->ScaleDistanceToTarget(1.1f);
        }
    }
    return 0;
}

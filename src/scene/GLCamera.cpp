#include "scene/GLCamera.h"

#include "base/VectorGeometry.h"
#include "component/Properties.h"

namespace tovaro {

TOVARO_REGISTER_COMPONENT(TGLCamera, TGLBaseSceneObject)

TOVARO_PUBLISHED(TGLCamera) {
    props.Float("DepthOfView", &TGLCamera::DepthOfView, &TGLCamera::SetDepthOfView);
    props.Float("FocalLength", &TGLCamera::FocalLength, &TGLCamera::SetFocalLength);
    props.Float("SceneScale", &TGLCamera::SceneScale, &TGLCamera::SetSceneScale)
        .Stored([](const TGLCamera& c) { return c.SceneScale() != 1.0f; });
    props.Component("TargetObject", &TGLCamera::TargetObject, &TGLCamera::SetTargetObject);
    props.Enum("CameraStyle", &TGLCamera::CameraStyle, &TGLCamera::SetCameraStyle, kCameraStyleNames)
        .Default(csPerspective);
    props.Event("OnCustomPerspective", &TGLCamera::OnCustomPerspective, &TGLCamera::SetOnCustomPerspective);
    props.Object("Position", &TGLCamera::Position, &TGLCamera::SetPosition);
    props.Object("Direction", &TGLCamera::Direction, &TGLCamera::SetDirection);
    props.Object("Up", &TGLCamera::Up, &TGLCamera::SetUp);
    props.Event("OnProgress", &TGLCamera::OnProgress, &TGLCamera::SetOnProgress);
}

TGLCamera::TGLCamera(TComponent* owner) : TGLBaseSceneObject(owner) {
    Direction()->SetInitialValue({0, 0, -1, 0});
}

void TGLCamera::SetFocalLength(float value) {
    if (value <= 0) value = 1;
    if (value == mFocalLength) return;
    mFocalLength = value;
    if (!IsLoading()) InvalidateTransform();
}

void TGLCamera::SetDepthOfView(float value) {
    if (value == mDepthOfView) return;
    mDepthOfView = value;
    if (!IsLoading()) InvalidateTransform();
}

void TGLCamera::SetSceneScale(float value) {
    if (value == 0) value = 1;
    if (value == mSceneScale) return;
    mSceneScale = value;
    SignalChange(this);
}

void TGLCamera::SetCameraStyle(TGLCameraStyle value) {
    if (value == mCameraStyle) return;
    mCameraStyle = value;
    SignalChange(this);
}

void TGLCamera::SetTargetObject(TGLBaseSceneObject* value) {
    if (value == mTargetObject) return;
    if (mTargetObject) mTargetObject->RemoveFreeNotification(this);
    mTargetObject = value;
    if (mTargetObject) mTargetObject->FreeNotification(this);
    if (!IsLoading()) InvalidateTransform();
}

void TGLCamera::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component == mTargetObject) {
        mTargetObject = nullptr;
        // The next frame looks along Direction instead.
        if (!IsDestroying()) InvalidateTransform();
    }
    TGLBaseSceneObject::Notification(component, operation);
}

void TGLCamera::OrbitAroundTarget(float pitchDelta, float turnDelta) {
    OrbitAround(mTargetObject, pitchDelta, turnDelta);
}

void TGLCamera::ScaleDistanceToTarget(float factor) {
    if (!mTargetObject) return;
    const TVec4f t = mTargetObject->WorldPosition();
    const TVec4f p = WorldPosition();
    TVec4f q = Vec4Sum(p, Vec4Scaled(Vec4Diff(p, t), double(factor) - 1.0));
    if (TGLBaseSceneObject* parent = Parent()) q = parent->WorldToLocal(q);
    Position()->SetAsVec4(q);
}

bool TGLCamera::IntersectRay(const TVec4f&, const TVec4f&, TVec4f*, TVec4f*) { return false; }

}  // namespace tovaro

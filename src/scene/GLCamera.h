// TGLCamera: the scene object a render buffer looks through. It adds the lens (focal length,
// depth of view, scene scale, projection style), an optional target object it always looks at,
// and the two moves of interactive input: orbiting about the target and scaling the distance to
// it, and the projection and view set-up that a buffer issues at each frame.
//
// A camera lives under its scene's camera root and is owned like any scene object. Its target is
// a plain reference, cleared by free-notification when the target goes.
#pragma once

#include <tovaro/scene/GLBaseSceneObject.h>

namespace tovaro {

enum TGLCameraStyle : uint8_t { csPerspective, csOrthogonal, csOrtho2D, csCustom };
inline constexpr const char* kCameraStyleNames[] = {"csPerspective", "csOrthogonal", "csOrtho2D",
                                                    "csCustom"};

// (viewport, width, height, DPI, viewPortRadius): a csCustom camera's projection, issued by the
// handler, which may change the radius.
using TOnCustomPerspective = TEvent<const TRectangle&, int32_t, int32_t, int32_t, float&>;

class TGLCamera : public TGLBaseSceneObject {
    TOVARO_CLASS(TGLCamera)
public:
    explicit TGLCamera(TComponent* owner);

    float FocalLength() const { return mFocalLength; }
    // A value not greater than 0 becomes 1.
    void SetFocalLength(float value);
    float DepthOfView() const { return mDepthOfView; }
    void SetDepthOfView(float value);
    float SceneScale() const { return mSceneScale; }
    // Exactly 0 becomes 1.
    void SetSceneScale(float value);
    TGLCameraStyle CameraStyle() const { return mCameraStyle; }
    void SetCameraStyle(TGLCameraStyle value);
    TGLBaseSceneObject* TargetObject() const { return mTargetObject; }
    void SetTargetObject(TGLBaseSceneObject* value);
    const TOnCustomPerspective& OnCustomPerspective() const { return mOnCustomPerspective; }
    void SetOnCustomPerspective(const TOnCustomPerspective& handler) { mOnCustomPerspective = handler; }

    // OrbitAround the target; nothing without one.
    void OrbitAroundTarget(float pitchDelta, float turnDelta);
    // Moves the camera to target + factor * (camera - target); nothing without a target.
    void ScaleDistanceToTarget(float factor);

    // Issues the projection on the current (projection) matrix for the viewport rectangle and
    // its width and height at DPI dots per inch, and computes the near-plane distance and the
    // view-port radius. Nothing for a width or height not above 0.
    void ApplyProjection(const TRectangle& viewport, int32_t width, int32_t height, int32_t dpi);
    // Issues the view on the current (modelview) matrix: towards the target when there is one,
    // otherwise along Direction turned by the parent's world matrix (the identity for a camera
    // without parent). Computes the view direction.
    void ApplyView();

    // Computed by the projection and view set-up of each frame.
    float NearPlaneDistance() const { return mNearPlane; }
    float ViewPortRadius() const { return mViewPortRadius; }
    const TVec4f& ViewDirection() const { return mViewDirection; }

    // A camera has no geometry: only its children are drawn.
    void DrawObject(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    // A camera has no geometry and is never hit.
    bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                      TVec4f* hitNormal) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    float mFocalLength = 50;
    float mDepthOfView = 100;
    float mNearPlane = 0;
    float mViewPortRadius = 0;
    TGLBaseSceneObject* mTargetObject = nullptr;
    TVec4f mViewDirection{0, 0, -1, 0};
    TGLCameraStyle mCameraStyle = csPerspective;
    float mSceneScale = 1;
    TOnCustomPerspective mOnCustomPerspective;
};

}  // namespace tovaro

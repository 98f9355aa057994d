// TGLCamera: the scene object a render buffer looks through. It adds the lens (focal length,
// depth of view, scene scale, projection style), an optional target object it always looks at,
// and the two moves of interactive input: orbiting about the target and scaling the distance to
// it, and the projection and view set-up that a buffer issues at each frame.
//
// A camera lives under its scene's camera root and is owned like any scene object. Its target is
// a plain reference, cleared by free-notification when the target goes.
//
// The lens. A buffer hands ApplyProjection its viewport (W x H pixels) and a resolution of 96
// dots per inch; with f = FocalLength, s = SceneScale and m = max(W, H):
//   - csPerspective: the near plane lies 2 f 96 / (25.4 m) in front of the eye and the far plane
//     DepthOfView beyond it. The half angles of view are
//         tan(horizontal half angle) = 25.4 W / (4 96 s f) = W / (15.118 s f)
//         tan(vertical half angle)   = 25.4 H / (4 96 s f)
//     as with a film the size of the viewport at 96 dots per inch behind a lens of focal length
//     f millimetres: every pixel spans the same angle, so a larger window sees more of the scene
//     (it does not stretch the same view). A larger FocalLength or SceneScale narrows the view.
//     Example: f = 100, s = 1 in 513 x 451 pixels gives half angles of 18.74 and 16.61 degrees.
//   - csOrthogonal: parallel projection; the larger side of the viewport shows 100 / (f s) scene
//     units (from -50 / (f s) to 50 / (f s)), the smaller side in proportion, whatever the size
//     in pixels.
//   - csOrtho2D: gluOrtho2D(0, W, 0, H), one unit per pixel; csCustom: whatever OnCustomPerspective
//     issues.
// A viewport whose left and top are not 0 (SetViewportRect) shifts the window off centre.
//
// The view: with a TargetObject the camera looks from its world position at the target's, with
// its own Up (not turned by its parents) as the up hint, and ignores Direction; without one it
// looks along Direction and Up turned by its parent's world matrix. PointTo aims the camera at a
// point instead of an object.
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
    // Looks at a point given in world coordinates: clears TargetObject (a target would win), turns
    // Direction to the line from the camera's world position to target and Up to upHint made
    // perpendicular to that line, both in the parent's coordinates. Nothing when target is the
    // camera's own position or upHint lies along the line of sight (no up is defined then).
    void PointTo(const TVec3f& target, const TVec3f& upHint = {0, 1, 0});

    // The world ray through the point (x, y) of the view the camera shows in viewport at dpi dots
    // per inch, exactly as ApplyProjection and ApplyView set it up: x from the viewport's left
    // edge, y down from its top edge, both in pixels, so (i + 0.5, j + 0.5) is the centre of pixel
    // column i, row j. rayStart is the eye for csPerspective and the point on the plane of the
    // eye for csOrthogonal (w 1); rayVector the unit direction (w 0). False, with the outputs
    // untouched, for csOrtho2D and csCustom (no arithmetic of the camera's own to follow) and for
    // an empty viewport.
    bool ViewRay(const TRectangle& viewport, int32_t dpi, double x, double y, TVec4f& rayStart,
                 TVec4f& rayVector);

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

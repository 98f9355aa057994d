/*
 * Turns the lens settings and the place of a camera into OpenGL projection and view calls, and
 * does the same arithmetic backwards to find the world ray under a pixel. The setters check and
 * store values and then announce the change; ApplyProjection and ApplyView read them later and
 * leave the near plane, view-port radius and view direction behind as results. ViewRay reads none
 * of those results and computes its own, so it needs no earlier frame, but its formulas must stay
 * in step with the other two methods. A target object, while set, overrides Direction in both the
 * view and the ray.
 */
#include <tovaro/scene/GLCamera.h>

#include <algorithm>
#include <cmath>

#include <tovaro/base/Assert.h>
#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/gl/GLBinding.h>

namespace tovaro {

TOVARO_REGISTER_COMPONENT(TGLCamera, TGLBaseSceneObject)

TOVARO_PUBLISHED(TGLCamera) {
    props.Float("DepthOfView", &TGLCamera::DepthOfView, &TGLCamera::SetDepthOfView);
    props.Float("FocalLength", &TGLCamera::FocalLength, &TGLCamera::SetFocalLength);
    // Left out of the stored data at 1, which is also the field's initial value, so a camera read
    // back without it has the same scale.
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
    // Agrees with the initial mViewDirection, so the view direction is already right for a camera
    // without a turned parent before its first ApplyView.
    Direction()->SetInitialValue({0, 0, -1, 0});
    // Not a listener of its owner: the target is always linked by free-notification, so what the
    // owner passes on could tell it nothing new, and a scene may hold many cameras.
}

void TGLCamera::SetFocalLength(float value) {
    // Has to come before the comparisons: a NaN is neither below 0 nor equal to the old value, so
    // both tests would let it through to the field.
    CheckFinite(*this, "FocalLength", value);
    if (value <= 0) value = 1;
    if (value == mFocalLength) return;
    mFocalLength = value;
    if (!IsLoading()) InvalidateTransform();
}

void TGLCamera::SetDepthOfView(float value) {
    if (value == mDepthOfView) return;
    // The far plane lies DepthOfView beyond the near one: glFrustum refuses far <= near.
    CheckPositive(*this, "DepthOfView", value);
    mDepthOfView = value;
    if (!IsLoading()) InvalidateTransform();
}

void TGLCamera::SetSceneScale(float value) {
    // Zero is replaced before the check, so it counts as "no scaling"; a negative scale is not
    // replaced and meets CheckPositive.
    if (value == 0) value = 1;
    CheckPositive(*this, "SceneScale", value);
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
    // The link to the old target is undone before the new one is made, so the camera hears only of
    // the object it points at. Null is allowed on either side. This happens during loading too;
    // only the transform change is held back then.
    if (mTargetObject) mTargetObject->RemoveFreeNotification(this);
    mTargetObject = value;
    if (mTargetObject) mTargetObject->FreeNotification(this);
    if (!IsLoading()) InvalidateTransform();
}

void TGLCamera::Notification(TComponent* component, TOperation operation) {
    // Without this the pointer would outlive the target and the next ApplyView would read a freed
    // object. The field is cleared before the change is announced, so whoever reacts to it already
    // sees a camera without target.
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
    // Computes p + (factor - 1) * (p - t). With the target at 0, the camera at 10 and a factor of
    // 0.5 this is 10 - 0.5 * 10 = 5; a factor of 1 adds nothing and a factor of 0 lands on the
    // target.
    TVec4f q = Vec4Sum(p, Vec4Scaled(Vec4Diff(p, t), double(factor) - 1.0));
    // Position is kept in the parent's coordinates, so the world point has to be brought there
    // before it is stored.
    if (TGLBaseSceneObject* parent = Parent()) q = parent->WorldToLocal(q);
    Position()->SetAsVec4(q);
}

void TGLCamera::PointTo(const TVec3f& target, const TVec3f& upHint) {
    const TVec4f eye = WorldPosition();
    const TVec3f line = Vec3Diff(target, TVec3f{eye.x, eye.y, eye.z});
    const double length = Vec3Length(line);
    // Written as a negated comparison so that a NaN length also returns here, before anything has
    // been changed.
    if (!(length > 0) || !std::isfinite(length)) return;
    const TVec3f forward = Vec3Scaled(line, 1.0 / length);
    // The up hint without its part along the line of sight.
    const TVec3f up = Vec3Diff(upHint, Vec3Scaled(forward, Vec3Dot(upHint, forward)));
    const double upLength = Vec3Length(up);
    // The length of up divided by that of the hint is the sine of the angle between the hint and
    // the line of sight, so the limit does not depend on how long the hint is. A zero hint ends
    // here as well, since 0 > 0 is false.
    if (!(upLength > 1e-6 * Vec3Length(upHint)) || !std::isfinite(upLength)) return;
    TVec4f direction{forward.x, forward.y, forward.z, 0};
    TVec4f newUp{float(up.x / upLength), float(up.y / upLength), float(up.z / upLength), 0};
    if (TGLBaseSceneObject* parent = Parent()) {
        // With w at 0 the parent's translation plays no part. A scaled parent changes the length
        // of the vectors, hence the second normalising.
        direction = Vec4Normalized(parent->WorldToLocal(direction));
        newUp = Vec4Normalized(parent->WorldToLocal(newUp));
        direction.w = newUp.w = 0;
    }
    // Done only after the checks have passed, so a call that cannot aim the camera leaves its
    // target in place too.
    SetTargetObject(nullptr);
    Direction()->SetAsVec4(direction);
    Up()->SetAsVec4(newUp);
}

bool TGLCamera::ViewRay(const TRectangle& viewport, int32_t dpi, double x, double y, TVec4f& rayStart,
                        TVec4f& rayVector) {
    if (viewport.width <= 0 || viewport.height <= 0) return false;
    if (mCameraStyle != csPerspective && mCameraStyle != csOrthogonal) return false;
    // The window of ApplyProjection for (viewport, viewport width, viewport height, dpi).
    const double w = viewport.width, h = viewport.height, m = std::max(w, h);
    const double f = mFocalLength, s = mSceneScale;
    // These factors and the window below repeat ApplyProjection; a change to one has to be made in
    // the other, or rays no longer pass through the pixels that were drawn.
    const double kx = mCameraStyle == csPerspective ? 1 / (w * s) : 100 / (w * f * s);
    const double ky = mCameraStyle == csPerspective ? 1 / (h * s) : 100 / (h * f * s);
    const double L = viewport.left, T = viewport.top;
    // ApplyProjection's w * (2W + 2L - w) with w equal to W, which leaves w * (w + 2L).
    const double right = w * (w + 2 * L) * kx / (2 * m);
    const double left = -w * (w - 2 * L) * kx / (2 * m);
    const double top = h * (h + 2 * T) * ky / (2 * m);
    const double bottom = -h * (h - 2 * T) * ky / (2 * m);
    // Rounded to single precision because ApplyProjection keeps its near plane in a float field
    // and projects with that value.
    const double nearPlane = static_cast<float>(2 * f * dpi / (25.4 * m));
    // Window rows go down, the window's y goes up.
    const double u = left + x / w * (right - left);
    // Row 0 gives top and row h gives bottom, so y runs against v.
    const double v = top - y / h * (top - bottom);

    // The eye's axes as gluLookAt makes them from the view ApplyView issues.
    const TVec4f p = WorldPosition();
    TVec3f forward, upHint;
    if (mTargetObject) {
        const TVec4f t = mTargetObject->WorldPosition();
        forward = {t.x - p.x, t.y - p.y, t.z - p.z};
        // Up is taken as it stands, not turned by the parent, because ApplyView hands it to
        // gluLookAt that way when there is a target.
        upHint = {Up()->AsVec4().x, Up()->AsVec4().y, Up()->AsVec4().z};
    } else {
        const TMat4f& parentWorld = Parent() ? Parent()->WorldMatrix() : IdentityMatrix;
        const TVec4f d = Mat4TransformVec4(Direction()->AsVec4(), parentWorld);
        const TVec4f up = Mat4TransformVec4(Up()->AsVec4(), parentWorld);
        forward = {d.x, d.y, d.z};
        upHint = {up.x, up.y, up.z};
    }
    forward = Vec3Normalized(forward);
    const TVec3f side = Vec3Normalized(Vec3Cross(forward, upHint));
    // Needs no normalising: side and forward are unit vectors at right angles to each other.
    const TVec3f up = Vec3Cross(side, forward);
    const TVec3f across = Vec3Sum(Vec3Scaled(side, u), Vec3Scaled(up, v));
    const TVec3f eye{p.x, p.y, p.z};
    if (mCameraStyle == csPerspective) {
        // Goes from the eye to the point (u, v) of the window on the near plane. In the middle of
        // a centred viewport u and v are 0 and the ray is forward itself.
        const TVec3f d = Vec3Normalized(Vec3Sum(Vec3Scaled(forward, nearPlane), across));
        rayStart = {eye.x, eye.y, eye.z, 1};
        rayVector = {d.x, d.y, d.z, 0};
    } else {
        // Parallel rays share one direction, so the pixel moves the starting point instead.
        const TVec3f start = Vec3Sum(eye, across);
        rayStart = {start.x, start.y, start.z, 1};
        rayVector = {forward.x, forward.y, forward.z, 0};
    }
    return true;
}

void TGLCamera::ApplyProjection(const TRectangle& viewport, int32_t width, int32_t height, int32_t dpi) {
    if (width <= 0 || height <= 0) return;
    const double w = width;
    const double h = height;
    if (mCameraStyle == csOrtho2D) {
        gluOrtho2D(0, w, 0, h);
        // gluOrtho2D puts its near plane at -1, so this is the distance in force.
        mNearPlane = -1;
        // Half the diagonal in pixels: 500 for 800 x 600.
        mViewPortRadius = static_cast<float>(std::sqrt(w * w + h * h) / 2);
        return;
    }
    if (mCameraStyle == csCustom) {
        mViewPortRadius = static_cast<float>(std::sqrt(w * w + h * h) / 2);
        // The radius goes in as half the diagonal and is passed by reference, so it keeps that
        // value unless the handler writes another.
        if (mOnCustomPerspective) mOnCustomPerspective(viewport, width, height, dpi, mViewPortRadius);
        return;
    }
    Assert(mCameraStyle == csPerspective || mCameraStyle == csOrthogonal,
           "TGLCamera.ApplyProjection: unknown camera style");
    const double m = std::max(w, h);
    const double f = mFocalLength;
    const double s = mSceneScale;
    double kx, ky;
    if (mCameraStyle == csPerspective) {
        // For 200 x 100 pixels at 96 dots per inch, with f = 50, s = 1 and no offset, kx is 0.005
        // and ky 0.01. The window then runs from -0.5 to 0.5 across and from -0.25 to 0.25
        // upwards, on a near plane at about 1.89.
        kx = 1 / (w * s);
        ky = 1 / (h * s);
    } else {
        // The same 200 x 100 example gives kx = 0.01 and a window from -1 to 1 across, which is
        // the 100 / (f s) = 2 units of the longer side.
        kx = 100 / (w * f * s);
        ky = 100 / (h * f * s);
    }
    const double L = viewport.left, T = viewport.top, W = viewport.width, H = viewport.height;
    // right - left comes to w * W * kx / m, without L: an offset moves the window but keeps its
    // size. In the perspective example, L = 50 gives -0.25 to 0.75 in place of -0.5 to 0.5.
    const double right = w * (2 * W + 2 * L - w) * kx / (2 * m);
    const double left = -w * (w - 2 * L) * kx / (2 * m);
    const double top = h * (2 * H + 2 * T - h) * ky / (2 * m);
    const double bottom = -h * (h - 2 * T) * ky / (2 * m);
    mNearPlane = static_cast<float>(2 * f * dpi / (25.4 * m));
    const double nearPlane = mNearPlane;
    double farPlane = nearPlane + mDepthOfView;
    // The setters keep every value positive and finite, but extremes can still meet: a depth too
    // small to move the far plane off the near one, or a scale so large that the window collapses
    // to a point. OpenGL refuses such a volume (GL_INVALID_VALUE), and Mesa compares the planes
    // after rounding them to single precision: the far plane is nudged one single apart, and a
    // window that is no window in singles leaves the identity in place.
    if (!(float(farPlane) > float(nearPlane))) farPlane = std::nextafter(float(nearPlane), HUGE_VALF);
    const bool degenerate = !(float(nearPlane) > 0) || !std::isfinite(float(farPlane)) ||
                            !(float(right) != float(left)) || !(float(top) != float(bottom)) ||
                            !std::isfinite(float(right)) || !std::isfinite(float(left)) ||
                            !std::isfinite(float(top)) || !std::isfinite(float(bottom));
    // No matrix call is made, and the radius of 0 marks that there is no usable window.
    if (degenerate) {
        mViewPortRadius = 0;
        return;
    }
    if (mCameraStyle == csPerspective) glFrustum(left, right, bottom, top, nearPlane, farPlane);
    else glOrtho(left, right, bottom, top, nearPlane, farPlane);
    // Distance of the window's upper right corner from the axis, divided by the near distance. For
    // perspective this is the tangent of the angle to that corner, about 0.296 in the example
    // above; the pixel radius of csOrtho2D is a different measure.
    mViewPortRadius = static_cast<float>(std::sqrt(right * right + top * top) / nearPlane);
}

void TGLCamera::ApplyView() {
    const TVec4f p = WorldPosition();
    if (mTargetObject) {
        const TVec4f t = mTargetObject->WorldPosition();
        TVec4f d = Vec4Normalized(Vec4Diff(t, p));
        d.w = 0;
        mViewDirection = d;
        const TVec4f& u = Up()->AsVec4();
        gluLookAt(p.x, p.y, p.z, t.x, t.y, t.z, u.x, u.y, u.z);
        return;
    }
    // A camera detached from its parent keeps its scene; it looks through the identity then.
    const TMat4f& parentWorld = Parent() ? Parent()->WorldMatrix() : IdentityMatrix;
    const TVec4f d = Mat4TransformVec4(Direction()->AsVec4(), parentWorld);
    const TVec4f u = Mat4TransformVec4(Up()->AsVec4(), parentWorld);
    mViewDirection = d;
    // The sum is made in double precision: at a coordinate of 100,000,000 neighbouring floats lie
    // 8 apart, so a unit step would vanish and the eye and the point looked at would coincide.
    gluLookAt(p.x, p.y, p.z, double(p.x) + d.x, double(p.y) + d.y, double(p.z) + d.z, u.x, u.y, u.z);
}

void TGLCamera::DrawObject(TRenderContextInfo& rci, bool, bool drawChildren) {
    // The range includes both ends, so an empty child list has to be kept out: its last index
    // would be -1.
    if (drawChildren && ChildCount() > 0) DrawChildren(0, ChildCount() - 1, rci);
}

bool TGLCamera::IntersectRay(const TVec4f&, const TVec4f&, TVec4f*, TVec4f*) { return false; }

}  // namespace tovaro

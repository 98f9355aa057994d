#include "view/ViewCamera.h"

#include <algorithm>
#include <cmath>

#include <tovaro/base/AxisBox.h>
#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {

namespace {

TVec3f Xyz(const TVec4f& v) { return {v.x, v.y, v.z}; }
TVec4f Point(const TVec3f& v) { return {v.x, v.y, v.z, 1}; }

// The screen axes gluLookAt makes of a line of sight and an up vector.
void LookAxes(const TVec3f& forward, const TVec3f& upHint, TCameraFrame& frame) {
    frame.forward = Vec3Normalized(forward);
    frame.side = Vec3Normalized(Vec3Cross(frame.forward, upHint));
    frame.up = Vec3Cross(frame.side, frame.forward);
}

void CollectCorners(TGLBaseSceneObject& object, std::vector<TVec3f>& corners) {
    if (!object.Visible()) return;
    // Lights and cameras have no size; a dummy cube's is a marker, drawn only at design time.
    const bool sized = !dynamic_cast<TGLLightSource*>(&object) && !dynamic_cast<TGLCamera*>(&object) &&
                       !dynamic_cast<TDummyCube*>(&object);
    if (sized) {
        const TAxisBox box = OwnBox(object);
        const TMat4f& world = object.WorldMatrix();
        for (int i = 0; i < 8; ++i) {
            const TVec4f corner{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                (i & 4) ? box.max.z : box.min.z, 1};
            const TVec4f w = Mat4TransformVec4(corner, world);
            if (std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z)) corners.push_back(Xyz(w));
        }
    }
    for (int i = 0; i < object.ChildCount(); ++i) CollectCorners(*object.ChildAt(i), corners);
}

void MoveCameraTo(TGLCamera& camera, const TVec3f& worldPosition) {
    TVec4f q = Point(worldPosition);
    if (camera.Parent()) q = camera.Parent()->WorldToLocal(q);
    camera.Position()->SetAsVec4(q);
}

}  // namespace

TAxisBox OwnBox(TGLBaseSceneObject& object) {
    // As the hierarchical box does, without the children: the half extents carry the object's
    // own Scale, which its world matrix applies again.
    TVec4f e = object.AxisAlignedHalfExtents();
    const TVec4f& s = object.Scale()->AsVec4();
    e.x = s.x != 0 ? std::fabs(e.x / s.x) : 0;
    e.y = s.y != 0 ? std::fabs(e.y / s.y) : 0;
    e.z = s.z != 0 ? std::fabs(e.z / s.z) : 0;
    return {{-e.x, -e.y, -e.z}, {e.x, e.y, e.z}};
}

TCameraFrame CameraFrame(TGLCamera& camera) {
    TCameraFrame frame;
    frame.eye = Xyz(camera.WorldPosition());
    if (TGLBaseSceneObject* target = camera.TargetObject()) {
        frame.hasTarget = true;
        frame.pivot = Xyz(target->WorldPosition());
        // As the view: the camera's own up vector, not turned by its parents.
        LookAxes(Vec3Diff(frame.pivot, frame.eye), Xyz(camera.Up()->AsVec4()), frame);
        return frame;
    }
    TVec4f direction = camera.Direction()->AsVec4(), up = camera.Up()->AsVec4();
    if (TGLBaseSceneObject* parent = camera.Parent()) {
        direction = Mat4TransformVec4(direction, parent->WorldMatrix());
        up = Mat4TransformVec4(up, parent->WorldMatrix());
    }
    LookAxes(Xyz(direction), Xyz(up), frame);
    frame.pivot = Vec3Sum(frame.eye, frame.forward);
    return frame;
}

bool CameraLens(const TGLCamera& camera, std::int32_t width, std::int32_t height, TCameraLens& lens) {
    if (width <= 0 || height <= 0) return false;
    const double w = width, h = height, m = std::max(w, h);
    const double f = camera.FocalLength(), s = camera.SceneScale();
    // The projection's own arithmetic for the whole viewport: the near plane is kept as a single.
    lens.nearPlane = static_cast<float>(2.0 * f * 96 / (25.4 * m));
    switch (camera.CameraStyle()) {
        case csPerspective:
            lens.perspective = true;
            lens.right = w / (2 * s * m);
            lens.top = h / (2 * s * m);
            return true;
        case csOrthogonal:
            lens.perspective = false;
            lens.right = w * 100 / (f * s) / (2 * m);
            lens.top = h * 100 / (f * s) / (2 * m);
            return true;
        default:
            return false;
    }
}

std::vector<TVec3f> SceneCorners(TGLScene& scene) {
    std::vector<TVec3f> corners;
    TGLBaseSceneObject* root = scene.ObjectRoot();
    for (int i = 0; i < root->ChildCount(); ++i) CollectCorners(*root->ChildAt(i), corners);
    return corners;
}

bool FrameAll(TGLCamera& camera, std::int32_t width, std::int32_t height, const std::vector<TVec3f>& points) {
    TCameraLens lens;
    if (points.empty() || !CameraLens(camera, width, height, lens) || !lens.perspective) return false;
    TCameraFrame frame = CameraFrame(camera);
    if (!frame.hasTarget) {
        TVec3f low = points.front(), high = points.front();
        for (const TVec3f& p : points)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        frame.pivot = Vec3Scaled(Vec3Sum(low, high), 0.5);
    }
    // Seen from pivot - d * forward, a point at (x, y, z) from the pivot along side, up and
    // forward lies at depth z + d, inside the view while |x| <= (z + d) * fill * right / near,
    // the same for y with top: each point asks for a least d, and the largest is the answer.
    const double tanX = kFrameFill * lens.right / lens.nearPlane, tanY = kFrameFill * lens.top / lens.nearPlane;
    double distance = lens.nearPlane;
    for (const TVec3f& p : points) {
        const TVec3f r = Vec3Diff(p, frame.pivot);
        const double x = Vec3Dot(r, frame.side), y = Vec3Dot(r, frame.up), z = Vec3Dot(r, frame.forward);
        distance = std::max({distance, std::fabs(x) / tanX - z, std::fabs(y) / tanY - z, lens.nearPlane - z});
    }
    if (!std::isfinite(distance)) return false;
    MoveCameraTo(camera, Vec3Diff(frame.pivot, Vec3Scaled(frame.forward, distance)));
    return true;
}

}  // namespace tovaro

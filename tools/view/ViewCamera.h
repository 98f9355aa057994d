// The camera arithmetic of tovaro-view's own commands: where the camera goes to show the whole
// scene ('a'); picking is the scene buffer's (TGLSceneBuffer::PickAt). It follows the camera's own
// projection and view (symmetric frustum over the whole viewport, eye at the camera's world
// position looking at its target, or along its direction without one), so it holds whatever frame
// was drawn last.
//
// Free functions over a camera the caller owns; nothing is kept.
#pragma once

#include <cstdint>
#include <vector>

#include <tovaro/base/AxisBox.h>
#include <tovaro/base/VectorTypes.h>

namespace tovaro {

class TGLBaseSceneObject;
class TGLCamera;
class TGLScene;

// The eye and its unit axes in world coordinates, as the camera's view sets them up.
struct TCameraFrame {
    TVec3f eye{};
    TVec3f forward{};  // the line of sight
    TVec3f side{};     // to the right on screen
    TVec3f up{};       // up on screen
    TVec3f pivot{};    // the target's position, or the eye plus the line of sight
    bool hasTarget = false;
};
TCameraFrame CameraFrame(TGLCamera& camera);

// The frustum's extents on the near plane for a viewport of width x height pixels; false for the
// styles whose projection is not the camera's own arithmetic (2D and custom) and for an empty
// viewport.
struct TCameraLens {
    double right = 0, top = 0, nearPlane = 0;
    bool perspective = true;
};
bool CameraLens(const TGLCamera& camera, std::int32_t width, std::int32_t height, TCameraLens& lens);

// The box of the object's own geometry (not its children's), in the coordinates it is given in:
// what its world matrix takes to the world.
TAxisBox OwnBox(TGLBaseSceneObject& object);

// The corners, in world coordinates, of the own boxes of everything visible in the scene that has
// a size. Lights, cameras and dummy cubes have none (their children count).
std::vector<TVec3f> SceneCorners(TGLScene& scene);

// The part of each half-size of the view the framed points may fill.
inline constexpr double kFrameFill = 0.9;

// Moves the camera along its line of sight, keeping what it looks at, to the nearest place from
// which every point lies inside kFrameFill of the view and beyond the near plane; a camera without
// a target looks at the points' middle from the same direction. Returns false (nothing moved)
// without points or for a lens without the arithmetic.
bool FrameAll(TGLCamera& camera, std::int32_t width, std::int32_t height, const std::vector<TVec3f>& points);

}  // namespace tovaro

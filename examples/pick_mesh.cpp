// A model loaded from a glTF file, rendered, and the object under a pixel picked.
//
//   pick_mesh                reads examples/meshes/house.glb, writes pick_mesh.png (320 x 240)
//
// Picking needs no frame to have been drawn: the scene buffer turns a pixel into a world ray
// through the camera's projection (PixelRay) and asks the scene for the nearest object that ray
// hits (PickAt), with the point, the surface normal and the distance. The program picks the
// middle of the picture, which shows the house, and a corner, which shows nothing, and checks
// both answers.
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include <tovaro/Tovaro.h>

using namespace tovaro;

int main() {
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    try {
        TGLScene scene(nullptr);
        auto* house = scene.ObjectRoot()->CreateChild<TMeshObject>();
        house->SetName("House");
        house->SetAutoCenter(true);  // the centre of the model's bounds at the object's origin
        // Loads at once; a file that cannot be read raises EMeshError naming it and the reason.
        house->SetFileName(std::string(TOVARO_EXAMPLES_DIR) + "/meshes/house.glb");

        auto* light = scene.ObjectRoot()->CreateChild<TGLLightSource>();
        light->Position()->SetPointXYZ(10, 20, 15);

        // Back off along a diagonal far enough to see the whole model: its bounding radius is the
        // length of its half-extents.
        const TVec4f half = house->AxisAlignedHalfExtents();
        const float radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
        auto* camera = scene.CameraRoot()->CreateChild<TGLCamera>();
        camera->Position()->SetPointXYZ(radius * 1.2f, radius * 0.8f, radius * 2.2f);
        camera->PointTo({0, 0, 0});
        camera->SetFocalLength(50);
        camera->SetDepthOfView(radius * 10);

        TGLMemoryViewer viewer(nullptr);
        viewer.SetWidth(kWidth);
        viewer.SetHeight(kHeight);
        viewer.SetCamera(camera);
        viewer.Buffer()->SetBackgroundColor(ColorFromVector({0.85f, 0.9f, 1.0f, 1}));
        TGLBitmap32 frame;
        viewer.RenderToBitmap(frame);
        SaveBitmap32AsPng(frame, "pick_mesh.png", kWidth, kHeight);
        std::printf("wrote pick_mesh.png (%d x %d)\n", kWidth, kHeight);

        // Pixels count from the top-left corner, as in the PNG.
        const TPickResult hit = viewer.Buffer()->PickAt(kWidth / 2, kHeight / 2);
        if (hit.object != house) {
            std::fprintf(stderr, "the middle pixel does not show the house\n");
            return 1;
        }
        std::printf("pixel (%d, %d): %s at (%.3f, %.3f, %.3f), normal (%.3f, %.3f, %.3f), %.3f from the eye\n",
                    kWidth / 2, kHeight / 2, hit.object->Name().c_str(), hit.point[0], hit.point[1], hit.point[2],
                    hit.normal[0], hit.normal[1], hit.normal[2], hit.distance);

        // The hit lies inside the model's bounds, and its normal faces the camera.
        TVec4f rayStart;
        TVec4f rayVector;
        viewer.Buffer()->PixelRay(kWidth / 2, kHeight / 2, rayStart, rayVector);
        const float facing = hit.normal[0] * rayVector[0] + hit.normal[1] * rayVector[1] + hit.normal[2] * rayVector[2];
        for (int axis = 0; axis < 3; ++axis) {
            if (std::fabs(hit.point[axis]) > half[axis] * 1.001f + 1e-4f) {
                std::fprintf(stderr, "the hit point lies outside the model's bounds\n");
                return 1;
            }
        }
        if (!(hit.distance > 0) || !(facing < 0)) {
            std::fprintf(stderr, "the hit is behind the eye or its normal faces away\n");
            return 1;
        }

        const TPickResult miss = viewer.Buffer()->PickAt(0, 0);
        if (miss.object != nullptr) {
            std::fprintf(stderr, "the corner pixel should show nothing, not %s\n", miss.object->Name().c_str());
            return 1;
        }
        std::printf("pixel (0, 0): nothing\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pick_mesh: %s\n", e.what());
        return 1;
    }
}

// A scene built in code and rendered to a PNG file, with no window and no X server needed.
//
//   render_to_png            writes render_to_png.png (320 x 240) into the working directory
//
// The scene: a red sphere resting on a grey plane, one light above, one camera looking down at
// the sphere. The program then checks its own picture: the middle pixel must be the lit red of
// the sphere, a pixel near the bottom the grey of the plane, and a corner the background.
#include <cstdio>
#include <exception>

#include <tovaro/Tovaro.h>

using namespace tovaro;

namespace {

// Pixel (x, y) counted from the top-left corner, as image viewers count. The bitmap stores the
// bottom row first, as OpenGL reads it back.
TVec4f PixelAt(const TGLBitmap32& frame, int height, int x, int y) {
    const uint8_t* p = frame.Data() + (static_cast<std::size_t>(height - 1 - y) * frame.Width() + x) * 4;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

}  // namespace

int main() {
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    try {
        // The scene owns everything created in it; objects hang from its object root.
        TGLScene scene(nullptr);
        TGLBaseSceneObject* root = scene.ObjectRoot();

        // A plane lies in its own XY plane, its front facing +Z: pitched by 90 degrees it becomes a
        // floor facing up (only front faces are drawn).
        auto* floor = root->CreateChild<TPlane>();
        floor->SetWidth(8);
        floor->SetHeight(8);
        floor->SetPitchAngle(90);
        floor->Material()->FrontProperties()->Diffuse()->SetColorValue({0.6f, 0.6f, 0.6f, 1});

        auto* sphere = root->CreateChild<TSphere>();
        sphere->SetRadius(1);
        sphere->SetSlices(48);
        sphere->SetStacks(24);
        sphere->Position()->SetPointXYZ(0, 1, 0);  // resting on the floor
        sphere->Material()->FrontProperties()->Diffuse()->SetColorValue({0.9f, 0.1f, 0.1f, 1});

        // Without a light every lit object draws black.
        auto* light = root->CreateChild<TGLLightSource>();
        light->Position()->SetPointXYZ(2, 10, 6);

        // Cameras live under the scene's camera root. The camera points at its target object.
        auto* camera = scene.CameraRoot()->CreateChild<TGLCamera>();
        camera->Position()->SetPointXYZ(0, 4, 7);
        camera->SetTargetObject(sphere);
        camera->SetFocalLength(50);

        // The memory viewer renders off-screen: a GLX pbuffer when an X display opens, EGL on
        // Mesa's surfaceless platform otherwise.
        TGLMemoryViewer viewer(nullptr);
        viewer.SetWidth(kWidth);
        viewer.SetHeight(kHeight);
        viewer.SetCamera(camera);
        viewer.Buffer()->SetBackgroundColor(ColorFromVector({0.1f, 0.1f, 0.3f, 1}));

        TGLBitmap32 frame;
        viewer.RenderToBitmap(frame);
        SaveBitmap32AsPng(frame, "render_to_png.png", kWidth, kHeight);
        std::printf("wrote render_to_png.png (%d x %d)\n", kWidth, kHeight);

        const TVec4f middle = PixelAt(frame, kHeight, kWidth / 2, kHeight / 2);
        const TVec4f floorPixel = PixelAt(frame, kHeight, kWidth / 2, kHeight - 8);
        const TVec4f corner = PixelAt(frame, kHeight, 2, 2);
        bool ok = true;
        if (!(middle[0] > 0.4f && middle[1] < 0.2f && middle[2] < 0.2f)) {
            std::fprintf(stderr, "the middle pixel (%.2f %.2f %.2f) is not the red sphere\n", middle[0], middle[1], middle[2]);
            ok = false;
        }
        if (!(floorPixel[0] > 0.15f && std::fabs(floorPixel[0] - floorPixel[2]) < 0.05f)) {
            std::fprintf(stderr, "the bottom pixel (%.2f %.2f %.2f) is not the grey floor\n", floorPixel[0],
                         floorPixel[1], floorPixel[2]);
            ok = false;
        }
        if (!(corner[2] > 0.25f && corner[0] < 0.15f)) {
            std::fprintf(stderr, "the corner pixel (%.2f %.2f %.2f) is not the background\n", corner[0], corner[1],
                         corner[2]);
            ok = false;
        }
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_to_png: %s\n", e.what());
        return 1;
    }
}

// An animation rendered frame by frame: a box spun by the scene's progress, driven by a time
// driver in fixed steps, each frame written as a PNG.
//
//   animate_frames           writes spin-0000.png ... spin-0029.png (200 x 150)
//
// A time driver in fixed steps advances its scenes by exactly 1/30 s per step whatever the
// machine, so frame n of this animation is the same picture everywhere. The box turns 12
// degrees per frame: a full turn in 30 frames. The program checks the angle of every frame and
// that the pictures change as the box turns.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <tovaro/Tovaro.h>

using namespace tovaro;

int main() {
    constexpr int kWidth = 200;
    constexpr int kHeight = 150;
    constexpr int kFrames = 30;
    try {
        TGLScene scene(nullptr);
        // A box longer than it is deep, so that a quarter turn shows another outline.
        auto* box = scene.ObjectRoot()->CreateChild<TCube>();
        box->SetCubeWidth(2.0f);
        box->SetCubeHeight(0.6f);
        box->SetCubeDepth(0.6f);
        box->Material()->FrontProperties()->Diffuse()->SetColorValue({0.95f, 0.75f, 0.2f, 1});
        // Each step of the scene reaches every object's progress handler with the time it moved
        // by and the time it reached; any callable will do.
        box->SetOnProgress([box](TObject*, double /*deltaTime*/, double newTime) {
            box->SetTurnAngle(static_cast<float>(std::fmod(newTime * 360.0, 360.0)));
        });

        auto* light = scene.ObjectRoot()->CreateChild<TGLLightSource>();
        light->Position()->SetPointXYZ(3, 6, 8);
        auto* camera = scene.CameraRoot()->CreateChild<TGLCamera>();
        camera->Position()->SetPointXYZ(0, 2, 5);
        camera->PointTo({0, 0, 0});
        camera->SetFocalLength(40);

        TGLMemoryViewer viewer(nullptr);
        viewer.SetWidth(kWidth);
        viewer.SetHeight(kHeight);
        viewer.SetCamera(camera);
        viewer.Buffer()->SetBackgroundColor(clBlack);

        // Fixed steps: 30 per second of scene time.
        TGLTimeDriver driver(nullptr);
        driver.SetMode(tdmFixedStep);
        driver.SetFixedStepsPerSecond(30);
        driver.AddScene(&scene);

        TGLBitmap32 first;
        TGLBitmap32 quarter;
        for (int frame = 0; frame < kFrames; ++frame) {
            // Frame 0 shows time 0; every later frame first moves the scenes one step on.
            if (frame > 0) driver.Progress();
            // Angles are kept within -180..180 degrees.
            const double expected = frame * 12.0;
            if (std::fabs(std::remainder(box->TurnAngle() - expected, 360.0)) > 1e-3) {
                std::fprintf(stderr, "frame %d: the box is turned %.4f degrees, not %.1f\n", frame, box->TurnAngle(),
                             expected);
                return 1;
            }
            TGLBitmap32 picture;
            viewer.RenderToBitmap(picture);
            char name[32];
            std::snprintf(name, sizeof name, "spin-%04d.png", frame);
            SaveBitmap32AsPng(picture, name, kWidth, kHeight);
            if (frame == 0) first.Assign(&picture);
            if (frame == 7) quarter.Assign(&picture);  // 84 degrees: nearly a quarter turn
        }
        std::printf("wrote spin-0000.png ... spin-%04d.png (%d x %d), scene time %.3f s\n", kFrames - 1, kWidth, kHeight,
                    driver.CurrentTime());

        // The two outlines differ in many pixels.
        int differing = 0;
        for (int i = 0; i < first.DataSize(); i += 4)
            if (std::memcmp(first.Data() + i, quarter.Data() + i, 3) != 0) ++differing;
        if (differing < kWidth * kHeight / 50) {
            std::fprintf(stderr, "frames 0 and 7 are nearly the same picture (%d pixels differ)\n", differing);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "animate_frames: %s\n", e.what());
        return 1;
    }
}

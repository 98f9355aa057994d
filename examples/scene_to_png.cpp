// Builds a small scene in code (a cube, a sphere and a torus, one light, one camera), renders it
// off-screen and writes it as a PNG:
//
//   scene_to_png OUT.png [WIDTH HEIGHT]
//
// Everything it uses comes from the installed engine; OpenGL itself is loaded when it runs.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <tovaro/base/Exceptions.h>
#include <tovaro/base/Version.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/objects/Sphere.h>
#include <tovaro/objects/Torus.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>

using namespace tovaro;

// Checks the argument count, builds everything under one TGLScene on the stack, then passes the
// camera to a memory viewer whose rendered bitmap goes to the PNG writer. Objects are made through
// CreateChild and used here as plain pointers that main does not delete. The exit code is 2 for a
// wrong argument count, 1 for a caught std::exception and 0 once the file is written.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUT.png [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    // Both sizes come from the command line or neither does: argc 4 supplies them, argc 2 gives
    // 320 x 240.
    const int width = argc == 4 ? std::atoi(argv[2]) : 320;
    const int height = argc == 4 ? std::atoi(argv[3]) : 240;
    try {
        TGLScene scene(nullptr);
        TGLBaseSceneObject* root = scene.ObjectRoot();

        auto* cube = root->CreateChild<TCube>();
        cube->Position()->SetPointXYZ(-1.5f, 0, 0);
        cube->SetTurnAngle(30);
        cube->Material()->FrontProperties()->Diffuse()->SetColorValue({0.9f, 0.2f, 0.1f, 1});

        auto* sphere = root->CreateChild<TSphere>();
        sphere->SetRadius(0.7f);
        sphere->SetSlices(32);
        sphere->Material()->FrontProperties()->Diffuse()->SetColorValue({0.2f, 0.8f, 0.3f, 1});

        auto* torus = root->CreateChild<TTorus>();
        torus->Position()->SetPointXYZ(1.6f, 0, 0);
        torus->SetPitchAngle(60);
        torus->Material()->FrontProperties()->Diffuse()->SetColorValue({0.2f, 0.3f, 0.9f, 1});

        auto* light = root->CreateChild<TGLLightSource>();
        light->Position()->SetPointXYZ(5, 8, 10);

        auto* camera = scene.CameraRoot()->CreateChild<TGLCamera>();
        camera->Position()->SetPointXYZ(0, 2, 8);
        camera->SetTargetObject(sphere);
        camera->SetFocalLength(60);

        // Declared after scene, so it is destroyed first, while the scene that holds its camera
        // still exists.
        TGLMemoryViewer viewer(nullptr);
        viewer.SetWidth(width);
        viewer.SetHeight(height);
        viewer.SetCamera(camera);
        TGLBitmap32 frame;
        viewer.RenderToBitmap(frame);
        // The size is read back from the viewer, so the file and the message below use what the
        // viewer holds rather than what was asked for.
        SaveBitmap32AsPng(frame, argv[1], viewer.Width(), viewer.Height());
        std::printf("Tovaro %s: wrote %s (%d x %d)\n", kTovaroVersion, argv[1], viewer.Width(), viewer.Height());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scene_to_png: %s\n", e.what());
        return 1;
    }
}

// Fuzz target for drawing stored scenes: the input is read as a description the way the tools
// read one (a scene alone, or a form with a scene and a scene viewer), and one frame of 64 x 64
// is rendered off-screen through a memory viewer with OpenGL error checking on.
//
// Reading may fail with the reader's errors, and a frame may fail with the engine's own
// exceptions for what a description may legitimately lack or name wrongly (a missing texture
// file, no camera); an OpenGL error is a finding, as are crashes, leaks, hangs and a frame that
// reads back at another size. Needs an X display with GLX pbuffers (DISPLAY).
//
// One memory viewer, and with it one rendering context, serves every input: creating a pbuffer
// context per input costs more than most frames. Its buffer is put back to its defaults before
// each input, so that what one input set cannot leak into the next.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <tovaro/base/Exceptions.h>
#include "common/SceneDocument.h"
#include <tovaro/component/Component.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLFogEnvironment.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace tovaro::fuzz {
namespace {

constexpr std::int32_t kSide = 64;

[[noreturn]] void Finding(const char* what, const char* detail) {
    std::fprintf(stderr, "render_fuzz: %s: %s\n", what, detail);
    std::abort();
}

struct TRenderer {
    TGLMemoryViewer viewer{nullptr};
    TGLFogEnvironment defaultFog{nullptr};

    TRenderer() {
        viewer.SetWidth(kSide);
        viewer.SetHeight(kSide);
        viewer.Buffer()->SetGLErrorCheck(true);
        // Without a context every input would pass untested: a broken display is no clean run.
        viewer.Render();
        if (!viewer.Buffer()->RenderingContext()) Finding("no rendering context", "needs GLX pbuffers");
    }

    void ResetBuffer() {
        TGLSceneBuffer& b = *viewer.Buffer();
        b.SetBackgroundColor(clBtnFace);
        b.SetContextOptions(kDefaultContextOptions);
        b.SetDepthTest(true);
        b.SetFaceCulling(true);
        b.SetFogEnable(false);
        b.SetLighting(true);
        b.SetAntiAliasing(aaDefault);
        b.SetDepthPrecision(dpDefault);
        b.SetColorDepth(cdDefault);
        b.SetShadeModel(smDefault);
        b.SetFogEnvironment(&defaultFog);
    }
};

TRenderer& Renderer() {
    // Lives until the process ends, so its context is taken down with the rest at exit.
    static TRenderer renderer;
    return renderer;
}

}  // namespace
}  // namespace tovaro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovaro;
    using namespace tovaro::fuzz;
    static const bool hasDisplay = [] {
        if (std::getenv("DISPLAY")) return true;
        std::fprintf(stderr, "render_fuzz: needs an X display (DISPLAY)\n");
        std::exit(1);
    }();
    (void)hasDisplay;

    TRenderer& renderer = Renderer();
    std::unique_ptr<TSceneDocument> document;
    try {
        document = std::make_unique<TSceneDocument>(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.desc");
    } catch (const EReadError&) {
        return 0;
    }

    renderer.ResetBuffer();
    TGLMemoryViewer& viewer = renderer.viewer;
    try {
        document->ApplyViewSettings(viewer);
    } catch (const EReadError&) {
        return 0;
    }
    TGLCamera* camera = document->ViewCamera();
    if (!camera) {
        try {
            camera = document->FirstCamera();
        } catch (const Exception&) {
            camera = nullptr;
        }
    }
    viewer.SetCamera(camera);

    TGLBitmap32 frame;
    try {
        viewer.RenderToBitmap(frame);
    } catch (const EOpenGLError& e) {
        Finding("OpenGL error", e.what());
    } catch (const Exception&) {
        // The engine's own refusal of something in the scene, with its message.
    }
    viewer.SetCamera(nullptr);
    if (frame.Width() != 0 && (frame.Width() != kSide || frame.Height() != kSide))
        Finding("frame size", "the frame read back is not 64 x 64");
    return 0;
}

// A steady frame allocates nothing on the heap: the traversal runs over every object at every
// frame, and its sorting keeps its buffers from frame to frame. Counted with a replaced global
// operator new, which counts only inside the measured frame. Sanitizer builds keep their own
// allocator, so the count is taken in the plain build only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>
#include "support/SceneTestObjects.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOVARO_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVARO_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef TOVARO_COUNT_ALLOCATIONS
#define TOVARO_COUNT_ALLOCATIONS 1
#endif

namespace {
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
}  // namespace

#if TOVARO_COUNT_ALLOCATIONS
void* operator new(std::size_t size) {
    if (tCounting) ++tAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace tovaro {
namespace {

using testing::TTestBox;

// The scenes grow in both directions: many groups (a deep walk) and many siblings under one
// parent (the sorted lists of blended-last and farthest-first drawing grow with them).
TEST(FrameAllocationsRealGL, ASteadyFrameAllocatesNothingAtAnySize) {
    if (!TOVARO_COUNT_ALLOCATIONS) GTEST_SKIP() << "sanitizer build: allocations are not counted";
    struct Case {
        int groups;
        int perGroup;
    };
    const Case cases[] = {{20, 10}, {1000, 10}, {4, 2500}};
    for (const Case& c : cases) {
        InitializeGLStateCaches();
        TGLScene scene(nullptr);
        auto* camera = scene.CameraRoot()->CreateChild<TGLCamera>();
        camera->Position()->SetPointXYZ(0, 0, 30);
        scene.ObjectRoot()->CreateChild<TGLLightSource>();
        scene.SetVisibilityCulling(vcObjectBased);
        for (int i = 0; i < c.groups; ++i) {
            auto* group = scene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
            group->Position()->SetPointXYZ(float(i % 5) * 2 - 4, float(i / 5 % 5) * 2 - 4, 0);
            group->SetObjectsSorting(i % 2 ? osRenderFarthestFirst : osInherited);
            for (int j = 0; j < c.perGroup; ++j) {
                auto* box = group->CreateChild<TTestBox>();
                box->Position()->SetPointXYZ(0, 0, float(j % 10) * 0.3f);
                box->Scale()->SetVectorXYZ(0.2f, 0.2f, 0.2f);
                if (j % 3 == 0) box->Material()->SetBlendingMode(bmTransparency);
            }
        }
        TGLMemoryViewer viewer(nullptr);
        viewer.SetCamera(camera);
        viewer.SetWidth(64);
        viewer.SetHeight(64);
        viewer.Buffer()->SetFogEnable(true);
        viewer.Render();
        viewer.Render();
        // The objects move between frames, as animated ones do.
        scene.ObjectRoot()->ChildAt(3)->SetTurnAngle(10);
        // The counter itself counts.
        tAllocations = 0;
        tCounting = true;
        int* volatile probe = new int(7);
        delete probe;
        tCounting = false;
        ASSERT_EQ(tAllocations, 1);
        tAllocations = 0;
        tCounting = true;
        viewer.Render();
        tCounting = false;
        EXPECT_EQ(tAllocations, 0) << c.groups << " groups of " << c.perGroup;
        InitializeGLStateCaches();
    }
}

}  // namespace
}  // namespace tovaro

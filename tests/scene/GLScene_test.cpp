// The scene as a container: its roots, change forwarding to buffers, batching, settings and ray
// queries.
#include <tovaro/scene/GLScene.h>

#include <gtest/gtest.h>

#include <tovaro/base/Assert.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include "SceneTestSupport.h"
#include "support/NullGLContext.h"

namespace tovaro {


namespace {

// A counting buffer that also offers a context, so a test can see which context the scene shares.
// The getter is const but must return a mutable pointer, hence the const_cast. The context is a
// member and lives exactly as long as its buffer.
class TContextBuffer : public testing::TCountingBuffer {
public:
    TGLContext* BufferContext() const override { return const_cast<testing::TNullGLContext*>(&context); }
    testing::TNullGLContext context;
};

using testing::ExpectVec4Near;
using testing::TCountingBuffer;

class SceneTest : public ::testing::Test {
protected:
    // Places an object relative to its parent and sizes it by diameter: an unscaled object reaches
    // 0.5 from its centre, so radius 1 needs scale 2. Centred at z = -10, it is then hit from the
    // origin at z = -9.
    TGLBaseSceneObject* Sphere(TGLBaseSceneObject* parent, float x, float y, float z, float radius) {
        auto* o = parent->CreateChild<TGLBaseSceneObject>();
        o->Position()->SetPointXYZ(x, y, z);
        o->Scale()->SetVectorXYZ(2 * radius, 2 * radius, 2 * radius);
        return o;
    }
    TGLScene mScene{nullptr};
};

TEST_F(SceneTest, OwnsTwoNamedRootsOfItsOwn) {
    // An ASSERT, because the lines below dereference the root.
    ASSERT_NE(mScene.ObjectRoot(), nullptr);
    EXPECT_EQ(mScene.ObjectRoot()->Name(), "ObjectRoot");
    EXPECT_EQ(mScene.CameraRoot()->Name(), "CameraRoot");
    EXPECT_EQ(mScene.ObjectRoot()->Scene(), &mScene);
    EXPECT_EQ(mScene.CameraRoot()->Scene(), &mScene);
    EXPECT_TRUE(mScene.ObjectRoot()->ObjectStyle().Contains(NoDisplayList));
    EXPECT_EQ(mScene.ObjectsSorting(), osRenderBlendedLast);
    EXPECT_EQ(mScene.VisibilityCulling(), vcNone);
}

TEST_F(SceneTest, ChangesReachEveryBufferInRegistrationOrder) {
    std::vector<std::string> log;
    TCountingBuffer first, second, third;
    first.name = "first";
    second.name = "second";
    third.name = "third";
    // One log for all three buffers, so that it records the order between them and not just a
    // count for each.
    for (TCountingBuffer* b : {&first, &second, &third}) b->log = &log;
    mScene.RegisterBuffer(&first);
    mScene.RegisterBuffer(&second);
    mScene.RegisterBuffer(&first);  // once only
    mScene.RegisterBuffer(&third);
    // The second buffer leaves the list from inside its own notification. The third must still be
    // reached in that same round, so removal during the walk may not skip the buffer that follows.
    second.unregisterOnChange = true;

    auto* object = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    log.clear();
    object->SetVisible(false);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));
    log.clear();
    object->SetVisible(true);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third"})) << "second left while told";

    mScene.UnregisterBuffer(&first);
    mScene.UnregisterBuffer(&first);  // not registered any more: nothing
    mScene.UnregisterBuffer(&third);
    EXPECT_TRUE(mScene.Buffers().empty());
    EXPECT_EQ(mScene.SharedContext(), nullptr);
    object->SetVisible(false);  // no buffers: nothing to tell
    // A null buffer is a caller's error and raises an assertion, unlike a repeated registration or
    // removal, which is ignored.
    EXPECT_THROW(mScene.RegisterBuffer(nullptr), EAssertionFailed);
}

TEST_F(SceneTest, BuffersShareTheFirstBuffersContext) {
    TContextBuffer first, second, third;
    mScene.RegisterBuffer(&first);
    EXPECT_EQ(mScene.SharedContext(), &first.context);
    mScene.RegisterBuffer(&second);
    mScene.RegisterBuffer(&third);
    // The second and the third buffer each add one share to the first context. The group of 3
    // counts the first context itself too.
    EXPECT_EQ(first.context.shares, 2) << "each later buffer joins the first one's objects";
    EXPECT_EQ(first.context.ShareGroup().size(), 3u);
    mScene.RegisterBuffer(&second);
    EXPECT_EQ(first.context.shares, 2) << "registered once";

    // When the first buffer goes, the next one's context becomes the shared one.
    mScene.UnregisterBuffer(&first);
    // The second is now the earliest registered, so it takes over. Unregistering the third
    // afterwards leaves it in place, and only an empty list has no shared context.
    EXPECT_EQ(mScene.SharedContext(), &second.context);
    mScene.UnregisterBuffer(&third);
    mScene.UnregisterBuffer(&second);
    EXPECT_EQ(mScene.SharedContext(), nullptr);
}

TEST_F(SceneTest, SceneUpdatesBatchChangesIntoOne) {
    TCountingBuffer buffer;
    mScene.RegisterBuffer(&buffer);
    auto* a = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    auto* b = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    // Start from zero, so that nothing reported while the scene was set up counts below.
    buffer.changes = 0;
    mScene.BeginSceneUpdate();
    // Updates nest: the inner end leaves the scene updating, and only the outer one tells the
    // buffer, once for all three changes.
    mScene.BeginSceneUpdate();
    a->SetVisible(false);
    b->SetShowAxes(true);
    b->MoveToIndex(0);
    mScene.EndSceneUpdate();
    EXPECT_TRUE(mScene.IsUpdating());
    EXPECT_EQ(buffer.changes, 0);
    mScene.EndSceneUpdate();
    EXPECT_EQ(buffer.changes, 1);
    // Begin and end must balance; one end too many asserts.
    EXPECT_THROW(mScene.EndSceneUpdate(), EAssertionFailed);

    mScene.IncludeState(csLoading);
    a->SetVisible(true);
    mScene.ExcludeState(csLoading);
    EXPECT_EQ(buffer.changes, 1) << "a loading scene reports nothing";
}

TEST_F(SceneTest, TimeReachesObjectsThenCamerasThenTheScenesHandler) {
    struct Recorder {
        std::vector<std::string> calls;
        void Progress(TObject* sender, double delta, double) {
            // The cast is unchecked. It holds because the handler is bound only to an object, a
            // camera and a scene, which are all components.
            auto* c = static_cast<TComponent*>(sender);
            calls.push_back(c->Name() + ":" + std::to_string(int(delta)));
        }
    } recorder;
    auto handler = TGLProgressEvent::Bind<&Recorder::Progress>(&recorder);
    auto* object = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    object->SetName("object");
    object->SetOnProgress(handler);
    auto* camera = mScene.CameraRoot()->CreateChild<TGLCamera>();
    camera->SetName("camera");
    camera->SetOnProgress(handler);
    mScene.SetName("scene");
    mScene.SetOnProgress(handler);
    // The first number is the step handed to each handler, which is why every entry ends in ":2".
    mScene.AdvanceTime({2, 10});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"object:2", "camera:2", "scene:2"}));
}

TEST_F(SceneTest, SortingAndCullingHaveNothingToInherit) {
    TCountingBuffer buffer;
    mScene.RegisterBuffer(&buffer);
    // A scene has no parent to take a setting from, so the inherited values are refused: the old
    // settings stay and no change is reported.
    mScene.SetObjectsSorting(osInherited);
    mScene.SetVisibilityCulling(vcInherited);
    EXPECT_EQ(mScene.ObjectsSorting(), osRenderBlendedLast);
    EXPECT_EQ(mScene.VisibilityCulling(), vcNone);
    EXPECT_EQ(buffer.changes, 0);
    mScene.SetObjectsSorting(osNone);
    mScene.SetVisibilityCulling(vcObjectBased);
    // One report for each setting that really changed.
    EXPECT_EQ(buffer.changes, 2);
    EXPECT_EQ(mScene.ObjectsSorting(), osNone);
}

TEST_F(SceneTest, StoredChildrenAreObjectsThenCamerasAndAttachByKind) {
    TComponent form;
    auto* camera = new TGLCamera(&form);
    auto* object = new TGLBaseSceneObject(&form);
    auto* light = new TGLLightSource(&form);
    // The camera is attached first yet must be listed last, so the expected order comes from the
    // two roots and not from the order of these calls.
    camera->SetParentComponent(&mScene);
    object->SetParentComponent(&mScene);
    light->SetParentComponent(&mScene);
    std::vector<TComponent*> stored;
    // The roots themselves are not reported, only what hangs below them.
    mScene.GetChildren([&](TComponent* c) { stored.push_back(c); }, &form);
    EXPECT_EQ(stored, (std::vector<TComponent*>{object, light, camera}));
    EXPECT_EQ(camera->GetParentComponent(), mScene.CameraRoot());
    EXPECT_TRUE(object->HasParent());

    // Attached to a component that is neither a scene nor a scene object: out of any tree.
    object->SetParentComponent(&form);
    EXPECT_EQ(object->Parent(), nullptr);
    EXPECT_EQ(object->Scene(), nullptr);
    EXPECT_EQ(light->LightNumber(), kGLLight0);

    mScene.SetChildOrder(light, 0);
    EXPECT_EQ(light->IndexInParent(), 0);
}

TEST_F(SceneTest, FirstRayHitFindsTheNearestVisibleObject) {
    // The far object comes first in the tree, so returning the first hit found, rather than the
    // nearest, would fail here.
    auto* far = Sphere(mScene.ObjectRoot(), 0, 0, -20, 1);
    auto* near = Sphere(mScene.ObjectRoot(), 0, 0, -10, 1);
    TVec4f point{}, normal{};
    EXPECT_EQ(mScene.FirstRayHit({0, 0, 0, 1}, {0, 0, -1, 0}, &point, &normal), near);
    ExpectVec4Near(point, 0, 0, -9, 1);
    // The normal points back towards the start of the ray.
    ExpectVec4Near(normal, 0, 0, 1, 0);

    near->SetVisible(false);
    EXPECT_EQ(mScene.FirstRayHit({0, 0, 0, 1}, {0, 0, -1, 0}, &point), far);
    ExpectVec4Near(point, 0, 0, -19, 1);

    // Hidden objects hide their subtree; cameras are never hit.
    auto* hiddenChild = Sphere(near, 0, 0, 5, 1);  // world (0, 0, -5)
    EXPECT_EQ(mScene.FirstRayHit({0, 0, 0, 1}, {0, 0, -1, 0}), far);
    near->SetVisible(true);
    (void)hiddenChild;

    // Children of a hit object are not searched, even when nearer.
    EXPECT_EQ(mScene.FirstRayHit({0, 0, 0, 1}, {0, 0, -1, 0}), near);

    TVec4f untouched{7, 7, 7, 7};
    // At y = 5 the ray passes well above spheres of radius 1. A miss returns null and must leave
    // both outputs as they were, which the zero tolerance checks exactly.
    EXPECT_EQ(mScene.FirstRayHit({0, 5, 0, 1}, {0, 0, -1, 0}, &untouched, &untouched), nullptr);
    ExpectVec4Near(untouched, 7, 7, 7, 7, 0);
}

TEST_F(SceneTest, FirstRayHitSearchesBelowObjectsThatAreMissed) {
    auto* group = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    group->Position()->SetPointXYZ(10, 0, 0);  // a unit object there is missed
    // The offset of -10 cancels the group's 10, which puts the sphere at world (0, 0, -5), right
    // on the ray.
    auto* inside = Sphere(group, -10, 0, -5, 1);
    auto* camera = mScene.CameraRoot()->CreateChild<TGLCamera>();
    // The camera sits on the ray at z = -2, before the sphere's surface at -4, and must still not
    // be returned.
    camera->Position()->SetPointXYZ(0, 0, -2);
    EXPECT_EQ(mScene.FirstRayHit({0, 0, 0, 1}, {0, 0, -1, 0}), inside);
}

}  // namespace
}  // namespace tovaro

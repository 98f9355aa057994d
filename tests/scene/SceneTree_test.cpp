// Tree operations of scene objects and what frees what: every test here also runs under
// LeakSanitizer, which reports any object the tree loses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/base/Assert.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLProxyObject.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/scene/DirectOpenGL.h>
#include "SceneTestSupport.h"

namespace tovaro {
namespace {

using testing::ExpectVec4Near;
using testing::TCountingBuffer;

// Hears, through free-notification, of each watched object's end while the object is still
// whole, and records its name and its parent's name at that moment.
class TEndWatcher : public TComponent {
public:
    // Only subscribes; the entry is written by Notification when the object goes, so the order of
    // watching has no influence on the order of the entries.
    void Watch(TGLBaseSceneObject* o) { o->FreeNotification(this); }
    std::vector<std::string> entries;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        // Operations other than opRemove and components that are not scene objects leave no entry.
        // An object whose parent link was cut before it was freed is written with "none", so the
        // entries also show whether a child was unlinked before its end.
        if (operation == opRemove)
            if (auto* o = dynamic_cast<TGLBaseSceneObject*>(component))
                entries.push_back(o->Name() + "<" + (o->Parent() ? o->Parent()->Name() : "none"));
        TComponent::Notification(component, operation);
    }
};

// A snapshot of the child pointers in index order. Comparing it with an expected vector checks
// number, order and identity in one step; the pointers are borrowed, so the snapshot is stale once
// a child is freed.
std::vector<TGLBaseSceneObject*> Children(const TGLBaseSceneObject* o) {
    std::vector<TGLBaseSceneObject*> out;
    for (int i = 0; i < o->ChildCount(); ++i) out.push_back(o->ChildAt(i));
    return out;
}

class SceneTreeTest : public ::testing::Test {
protected:
    // Tests set mBuffer.changes to 0 right before the step they measure, so whatever building the
    // tree has counted drops out.
    void SetUp() override { mScene.RegisterBuffer(&mBuffer); }
    // The new child goes last among the parent's children, which the expected orders in the tests
    // rely on.
    TGLBaseSceneObject* Make(TGLBaseSceneObject* parent) { return parent->CreateChild<TGLBaseSceneObject>(); }
    TGLBaseSceneObject* Root() { return mScene.ObjectRoot(); }

    // Members are destroyed in reverse order, so the scene goes before mForm: an object owned by
    // mForm and still alive at the end of a test outlives the scene.
    TComponent mForm;
    TGLScene mScene{nullptr};
    TCountingBuffer mBuffer;
};

// Every expected list builds on the one before it, so a step cannot be moved or dropped without
// working out the later lists again.
TEST_F(SceneTreeTest, ChildrenKeepTheirOrderThroughInsertMoveAndDetach) {
    auto* a = Make(Root());
    auto* b = Make(Root());
    auto* c = Make(Root());
    EXPECT_EQ(Children(Root()), (std::vector<TGLBaseSceneObject*>{a, b, c}));
    EXPECT_EQ(c->IndexInParent(), 2);
    EXPECT_EQ(a->Scene(), &mScene);
    EXPECT_EQ(a->Parent(), Root());

    c->MoveToIndex(-7);  // clamped to 0
    EXPECT_EQ(Children(Root()), (std::vector<TGLBaseSceneObject*>{c, a, b}));
    // From here one move is counted. A move carried out as a removal and an insertion that each
    // notify the buffer would give 2.
    mBuffer.changes = 0;
    a->MoveToIndex(99);  // clamped to the last place
    EXPECT_EQ(Children(Root()), (std::vector<TGLBaseSceneObject*>{c, b, a}));
    EXPECT_EQ(mBuffer.changes, 1) << "a move is one change";

    // The object is already a child of this parent, so the insert acts as a move: taking a out of
    // {c, b, a} leaves {c, b}, and placing it at index 1 gives {c, a, b}.
    Root()->InsertChild(1, a);
    EXPECT_EQ(Children(Root()), (std::vector<TGLBaseSceneObject*>{c, a, b}));

    // With false the object keeps its own children; with true they are handed to the parent, as
    // DetachingWithGrandchildrenHandsThemUpInOrder shows.
    Root()->DetachChild(b, false);
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(b->Scene(), &mScene) << "a detached object keeps its scene";
    EXPECT_EQ(b->IndexInParent(), -1);
    b->MoveToIndex(0);  // without parent: nothing
    Root()->AppendChild(b);
    EXPECT_EQ(Children(Root()), (std::vector<TGLBaseSceneObject*>{c, a, b}));
}

// The tree is a single chain, root to a to b to c, so each refused call has just one relation that
// makes it wrong.
TEST_F(SceneTreeTest, BadIndicesAndCyclesFailBeforeAnythingChanges) {
    auto* a = Make(Root());
    auto* b = Make(a);
    auto* c = Make(b);
    // The root has one child, so 0 is its only valid index; 1 and -1 are the nearest wrong values
    // on either side.
    EXPECT_THROW(Root()->ChildAt(1), EListError);
    EXPECT_THROW(Root()->ChildAt(-1), EListError);
    // The index has to be checked before c is taken from b. In the other order the exception would
    // leave c without a parent.
    EXPECT_THROW(Root()->InsertChild(3, c), EListError);
    EXPECT_EQ(c->Parent(), b) << "a refused insert leaves the child where it was";

    // Each of these four calls would put a below itself: through a grandchild, through a child, by
    // Reparent, and directly. Such a loop would give walks up or down the tree no end.
    EXPECT_THROW(c->AppendChild(a), EAssertionFailed);
    EXPECT_THROW(b->InsertChild(0, a), EAssertionFailed);
    EXPECT_THROW(a->Reparent(c), EAssertionFailed);
    EXPECT_THROW(a->AppendChild(a), EAssertionFailed);
    // Looks at the link upwards and the list downwards, since a half-done move could damage either
    // one alone.
    EXPECT_EQ(a->Parent(), Root());
    EXPECT_EQ(Children(a), (std::vector<TGLBaseSceneObject*>{b}));
    EXPECT_THROW(Root()->DetachChild(c, false), EAssertionFailed) << "not a child of the root";
}

TEST_F(SceneTreeTest, AppendingAChildOfAnotherParentMovesIt) {
    auto* p1 = Make(Root());
    auto* p2 = Make(Root());
    auto* child = Make(p1);
    p1->Position()->SetPointXYZ(1, 0, 0);
    p2->Position()->SetPointXYZ(0, 0, 5);
    // This read makes the child compute and cache its world matrix under p1. Without it nothing
    // would be cached, and the check after the move could not notice a stale matrix, which would
    // still show x = 1.
    ExpectVec4Near(child->WorldPosition(), 1, 0, 0, 1);
    // p2 is still dirty: the child's cached world matrix must not survive the move.
    p2->AppendChild(child);
    EXPECT_EQ(p1->ChildCount(), 0);
    EXPECT_EQ(Children(p2), (std::vector<TGLBaseSceneObject*>{child}));
    ExpectVec4Near(child->WorldPosition(), 0, 0, 5, 1);
    // Unlike DetachChild, which leaves the scene set, reparenting to null also clears the scene.
    // With no parent the world position is the child's own position, the origin.
    child->Reparent(nullptr);
    EXPECT_EQ(child->Scene(), nullptr);
    ExpectVec4Near(child->WorldPosition(), 0, 0, 0, 1);
    // The child gets its scene back from p1, which is still in mScene.
    p1->AppendChild(child);
    EXPECT_EQ(child->Scene(), &mScene);
}

TEST_F(SceneTreeTest, DetachingWithGrandchildrenHandsThemUpInOrder) {
    auto* middle = Make(Root());
    auto* g1 = Make(middle);
    auto* g2 = Make(middle);
    auto* g3 = Make(middle);
    auto* sibling = Make(Root());
    mBuffer.changes = 0;
    // The grandchildren are appended at the end and do not take the place of middle: {middle,
    // sibling} becomes {sibling, g1, g2, g3}.
    Root()->DetachChild(middle, true);
    EXPECT_EQ(Children(Root()), (std::vector<TGLBaseSceneObject*>{sibling, g1, g2, g3}));
    EXPECT_EQ(middle->ChildCount(), 0);
    EXPECT_EQ(mBuffer.changes, 1) << "the whole hand-over is one change";
    middle->Free();
}

TEST_F(SceneTreeTest, DetachingOrFreeingAChildIsOneChangeOfTheScene) {
    // What the child showed must go from the picture: its removal has to reach the buffers.
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*remove)(TGLBaseSceneObject* parent, TGLBaseSceneObject* child);
        // Tells whether the child pointer is still valid after remove; the loop uses it to decide
        // on the final Free.
        bool childRemains;
    };
    const Case cases[] = {
        {"detached", [](TGLBaseSceneObject* parent, TGLBaseSceneObject* child) { parent->DetachChild(child, false); },
         true},
        {"freed", [](TGLBaseSceneObject*, TGLBaseSceneObject* child) { child->Free(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parent = Make(Root());
        auto* child = Make(parent);
        // The grandchild makes the removed part a subtree, so a count per removed object would
        // give 2 instead of 1.
        Make(child);
        parent->WorldMatrix();  // nothing stale left to swallow a change
        mBuffer.changes = 0;
        c.remove(parent, child);
        EXPECT_EQ(parent->ChildCount(), 0);
        EXPECT_EQ(mBuffer.changes, 1);
        // In the freed case the pointer is already dangling, and a second Free would be a double
        // free.
        if (c.childRemains) child->Free();
    }
}

TEST_F(SceneTreeTest, FreeingAnObjectFreesItsSubtreeCamerasFirst) {
    TEndWatcher watcher;
    // Names and watches the object and hands it back, so that it can be used inside an AppendChild
    // call.
    auto named = [&](TGLBaseSceneObject* o, const char* name) {
        o->SetName(name);
        watcher.Watch(o);
        return o;
    };
    // All five objects belong to mForm and not to their parents. That way the final component
    // count shows that freeing through the tree also takes each object out of its owner.
    auto* top = named(new TGLBaseSceneObject(&mForm), "top");
    Root()->AppendChild(top);
    auto* camera = named(new TGLCamera(&mForm), "camera");
    top->AppendChild(camera);
    camera->AppendChild(named(new TGLBaseSceneObject(&mForm), "underCamera"));
    auto* plain = named(new TGLBaseSceneObject(&mForm), "plain");
    top->AppendChild(plain);
    plain->AppendChild(named(new TGLBaseSceneObject(&mForm), "grandchild"));

    // The entry of top comes while it still hangs under the root; the others have lost their
    // parent by then. Top's children {camera, plain} become {plain, underCamera} once the camera
    // has gone, and last first gives underCamera, then plain, then the grandchild below plain.
    top->Free();
    // The camera goes first; its child moves up to top and goes with top's other children, the
    // last first.
    EXPECT_EQ(watcher.entries, (std::vector<std::string>{"top<ObjectRoot", "camera<none", "underCamera<none",
                                                         "plain<none", "grandchild<none"}));
    EXPECT_EQ(Root()->ChildCount(), 0);
    EXPECT_EQ(mForm.ComponentCount(), 0) << "every freed object left its owner";
}

TEST_F(SceneTreeTest, AChildFreedAloneLeavesItsParent) {
    auto* parent = Make(Root());
    auto* a = Make(parent);
    auto* b = Make(parent);
    a->Free();
    EXPECT_EQ(Children(parent), (std::vector<TGLBaseSceneObject*>{b}));
    // A bare delete runs just the destructor, so the child must be out of its parent's list by the
    // time that ends, or the parent would keep a dangling pointer.
    delete b;  // even without the orderly step
    EXPECT_EQ(parent->ChildCount(), 0);
}

TEST_F(SceneTreeTest, AFormCanFreeTheSceneAndObjectsInAnyOrder) {
    for (bool sceneFirst : {true, false}) {
        // Declared inside the loop so that its destructor, at the end of each round, does the
        // freeing under test.
        TComponent form;
        TGLScene* scene = nullptr;
        // The form frees last first, so a scene created first goes after all objects. Created
        // last, it goes first, while the objects in its tree still belong to the form.
        if (sceneFirst) scene = new TGLScene(&form);
        auto* a = new TGLBaseSceneObject(&form);
        auto* b = new TGLBaseSceneObject(&form);
        auto* light = new TGLLightSource(&form);
        auto* camera = new TGLCamera(&form);
        if (!sceneFirst) scene = new TGLScene(&form);
        a->SetParentComponent(scene);
        b->SetParentComponent(a);
        light->SetParentComponent(scene);
        camera->SetParentComponent(scene);
        camera->SetTargetObject(b);
        // The same call with the same scene files objects by kind: cameras go under the camera
        // root, the light under the object root.
        EXPECT_EQ(camera->Parent(), scene->CameraRoot());
        EXPECT_EQ(light->Parent(), scene->ObjectRoot());
        EXPECT_EQ(light->LightNumber(), kGLLight0);
        // The form frees its components last first; LeakSanitizer and the address sanitizer
        // check that no object is freed twice or lost.
    }
}

TEST_F(SceneTreeTest, FreeingATargetClearsTheCameraReference) {
    auto* target = Make(Root());
    auto* camera = mScene.CameraRoot()->CreateChild<TGLCamera>();
    camera->SetTargetObject(target);
    EXPECT_EQ(camera->TargetObject(), target);
    target->Free();
    EXPECT_EQ(camera->TargetObject(), nullptr);
    camera->OrbitAroundTarget(10, 10);  // without target: nothing, and nothing fails
    camera->ScaleDistanceToTarget(2);
    // The position is still the origin, so neither call moved the camera.
    ExpectVec4Near(camera->Position()->AsVec4(), 0, 0, 0, 1, 0);
}

// Cameras and proxies hear of their target's or master's end through the link they make, never
// through their owner: every arrangement of owners and every order of freeing must clear the
// reference before it could be used (the proxy's destructor uses its master; under the address
// sanitizer a stale one is a use after free).
TEST_F(SceneTreeTest, CamerasAndProxiesLoseTheirTargetsInEveryArrangement) {
    // First and Last in the names tell when the target is created, not when it goes. The form
    // frees last first, so with enFormFreedTargetLast the target goes before its holder, and with
    // enFormFreedTargetFirst the holder goes before its target.
    enum TEnd { enTargetFreed, enTargetFormFreed, enFormFreedTargetLast, enFormFreedTargetFirst };
    for (bool proxy : {false, true}) {
        for (TEnd end : {enTargetFreed, enTargetFormFreed, enFormFreedTargetLast, enFormFreedTargetFirst}) {
            auto form = MakeComponent<TComponent>();
            auto otherForm = MakeComponent<TComponent>();
            auto* scene = new TGLScene(form.get());
            for (int i = 0; i < 30; ++i) (new TGLBaseSceneObject(form.get()))->SetParentComponent(scene);
            // The second form owns the target in one case only, where the target must end while
            // the holder and its owner live on.
            TComponent* targetOwner = end == enTargetFormFreed ? otherForm.get() : form.get();
            TGLBaseSceneObject* target = nullptr;
            if (end == enFormFreedTargetFirst) target = new TGLBaseSceneObject(targetOwner);
            TGLBaseSceneObject* holder =
                proxy ? static_cast<TGLBaseSceneObject*>(new TGLProxyObject(form.get())) : new TGLCamera(form.get());
            if (!target) target = new TGLBaseSceneObject(targetOwner);
            holder->SetParentComponent(scene);
            target->SetParentComponent(scene);
            auto* camera = dynamic_cast<TGLCamera*>(holder);
            auto* proxyObject = dynamic_cast<TGLProxyObject*>(holder);
            // Reads the link afresh on each call. Exactly one of camera and proxyObject is
            // non-null, depending on the class of the holder.
            auto reference = [&] {
                return camera ? static_cast<TGLBaseSceneObject*>(camera->TargetObject()) : proxyObject->MasterObject();
            };
            if (camera) camera->SetTargetObject(target);
            else proxyObject->SetMasterObject(target);
            // Stops the test if the link was never made; otherwise the null checks below would
            // pass without proving anything.
            ASSERT_EQ(reference(), target);
            switch (end) {
                case enTargetFreed:
                    target->Free();
                    EXPECT_EQ(reference(), nullptr) << proxy;
                    break;
                case enTargetFormFreed:
                    otherForm.reset();
                    EXPECT_EQ(reference(), nullptr) << proxy;
                    break;
                case enFormFreedTargetLast:
                // The holder dies with the form, so there is no reference left to read; here the
                // check is that the destructors run without touching freed memory.
                case enFormFreedTargetFirst: form.reset(); break;
            }
        }
    }
}

TEST_F(SceneTreeTest, LightsAreNumberedBySlot) {
    std::vector<TGLLightSource*> lights;
    // One light more than there are slots: indices 0 to 7 get kGLLight0 to kGLLight0 + 7, and
    // index 8 gets 0, which means no slot.
    for (int i = 0; i < 9; ++i) lights.push_back(Root()->CreateChild<TGLLightSource>());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lights[size_t(i)]->LightNumber(), kGLLight0 + uint32_t(i));
    EXPECT_EQ(lights[8]->LightNumber(), 0u) << "a ninth light gets no slot";

    // Removing the first frees GL_LIGHT0; the next light added takes it.
    Root()->DetachChild(lights[0], false);
    EXPECT_EQ(lights[0]->LightNumber(), 0u);
    // An empty slot answers null. The ninth light, still without a slot, is not moved up into it,
    // so the next light added finds it free.
    EXPECT_EQ(mScene.LightInSlot(0), nullptr);
    auto* late = Root()->CreateChild<TGLLightSource>();
    EXPECT_EQ(late->LightNumber(), kGLLight0);
    // The other lights keep their numbers; a freed slot does not shift them down.
    EXPECT_EQ(lights[1]->LightNumber(), kGLLight0 + 1);
    // Valid slots are 0 to 7. An index outside throws, while an empty slot within the range gives
    // null.
    EXPECT_THROW(mScene.LightInSlot(8), EListError);
    lights[0]->Free();
}

TEST_F(SceneTreeTest, LightSlotsNeverOutliveTheirLights) {
    auto* holder = Make(Root());
    // The light sits one level below the root's children, so slots are also given to lights deeper
    // in the tree.
    auto* light = holder->CreateChild<TGLLightSource>();
    EXPECT_EQ(mScene.LightInSlot(0), light);
    // Freed with its parent, whose children lose their parent link before they go.
    holder->Free();
    EXPECT_EQ(mScene.LightInSlot(0), nullptr);

    // Carried into another scene with its parent: the old scene forgets it.
    TGLScene other(nullptr);
    auto* carrier = Make(Root());
    auto* moved = carrier->CreateChild<TGLLightSource>();
    EXPECT_EQ(mScene.LightInSlot(0), moved);
    // Only the carrier is named in the call. The change of scene has to reach the light below it,
    // both to release slot 0 here and to set the new scene.
    other.ObjectRoot()->AppendChild(carrier);
    EXPECT_EQ(mScene.LightInSlot(0), nullptr);
    EXPECT_EQ(moved->Scene(), &other);
}

TEST_F(SceneTreeTest, ObjectsDetachedFromASceneSurviveIt) {
    TGLBaseSceneObject* loose = nullptr;
    TGLCamera* camera = nullptr;
    {
        TGLScene scene(nullptr);
        TCountingBuffer buffer;
        scene.RegisterBuffer(&buffer);
        // Owned by mForm, so the end of the scene does not free it; the same holds for the camera
        // below.
        loose = new TGLBaseSceneObject(&mForm);
        scene.ObjectRoot()->AppendChild(loose);
        // A child below the detached object, to show that the scene is cleared through the whole
        // subtree and not just at its top.
        Make(loose);
        scene.ObjectRoot()->DetachChild(loose, false);
        camera = new TGLCamera(&mForm);
        scene.CameraRoot()->AppendChild(camera);
        scene.CameraRoot()->DetachChild(camera, false);
        // Both detached objects still point at the scene here. Its destructor therefore has to
        // clear pointers in objects that are no longer in its tree, for the checks after the block
        // to hold.
        EXPECT_EQ(loose->Scene(), &scene);
        EXPECT_EQ(camera->Scene(), &scene);
    }
    EXPECT_EQ(loose->Scene(), nullptr);
    EXPECT_EQ(loose->ChildAt(0)->Scene(), nullptr);
    EXPECT_EQ(camera->Scene(), nullptr);
    loose->SetVisible(false);  // would reach the freed scene without the hand-back
    loose->Free();
    camera->Free();
}

TEST_F(SceneTreeTest, CreateChildRefusesNonSceneObjectClasses) {
    // The class is given at run time, so the compiler cannot refuse it; the count after it shows
    // that the failed call left no child behind.
    EXPECT_THROW(Root()->CreateChild(TComponent::StaticClass()), EInvalidCast);
    EXPECT_EQ(Root()->ChildCount(), 0);
    auto* first = Make(Root());
    // Goes to index 0, in front of the existing child, and is owned by its parent.
    auto* camera = static_cast<TGLCamera*>(Root()->CreateChildFirst(TGLCamera::StaticClass()));
    EXPECT_EQ(Children(Root()), (std::vector<TGLBaseSceneObject*>{camera, first}));
    EXPECT_EQ(camera->Owner(), Root());
}

TEST_F(SceneTreeTest, AssignCopiesTheSubtreeAndSettings) {
    auto* source = Make(Root());
    source->Position()->SetPointXYZ(1, 2, 3);
    source->SetTurnAngle(90);
    source->Scale()->SetVectorXYZ(2, 2, 2);
    source->SetVisible(false);
    source->SetShowAxes(true);
    source->SetObjectsSorting(osNone);
    source->SetTagFloat(1.5f);
    source->SetTag(7);
    auto* child = source->CreateChild<TGLCamera>();
    child->SetFocalLength(80);
    child->CreateChild<TGLBaseSceneObject>();

    auto* copy = Make(Root());
    Make(copy);  // replaced
    copy->Assign(source);
    ExpectVec4Near(copy->Position()->AsVec4(), 1, 2, 3, 1);
    // The direction was never set by hand: it is what the turn of 90 gave the source, so the copy
    // has to carry the orientation as well as the angle.
    ExpectVec4Near(copy->Direction()->AsVec4(), 1, 0, 0, 0);
    ExpectVec4Near(copy->Scale()->AsVec4(), 2, 2, 2, 0);
    EXPECT_FLOAT_EQ(copy->TurnAngle(), 90);
    EXPECT_FALSE(copy->Visible());
    EXPECT_TRUE(copy->ShowAxes());
    EXPECT_EQ(copy->ObjectsSorting(), osNone);
    EXPECT_FLOAT_EQ(copy->TagFloat(), 1.5f);
    EXPECT_EQ(copy->Tag(), 7);
    // A count of 1 shows that the child copy had before is gone; if it were kept beside the copied
    // one, there would be 2.
    ASSERT_EQ(copy->ChildCount(), 1);
    auto* copiedChild = dynamic_cast<TGLCamera*>(copy->ChildAt(0));
    ASSERT_NE(copiedChild, nullptr);
    // The copy has to be a new object of the same class, not the source's child moved or shared;
    // the next check shows that the copying goes on below it.
    EXPECT_NE(copiedChild, child);
    EXPECT_EQ(copiedChild->ChildCount(), 1);
    EXPECT_EQ(copiedChild->Scene(), &mScene);

    // Assign replaces the children of its target, so a source below the target would be lost while
    // it is being read, and a target below the source would be copied into itself.
    EXPECT_THROW(source->Assign(child), EAssertionFailed) << "a descendant cannot be the source";
    EXPECT_THROW(child->Assign(source), EAssertionFailed) << "nor an ancestor";
    TGLCoordinates unrelated(nullptr, {0, 0, 0, 1});
    EXPECT_THROW(copy->Assign(&unrelated), EConvertError);
}

TEST_F(SceneTreeTest, AdvanceTimeVisitsChildrenLastFirstThenTheObject) {
    struct Recorder {
        std::vector<std::string> calls;
        // Writes tag, ten times the delta, and the time: tag 2 with delta 0.5 at time 3 gives
        // "2:5:3". 0.5 is exact in binary, so cutting to int cannot turn the 5 into a 4.
        void Progress(TObject* sender, double delta, double now) {
            auto* o = static_cast<TGLBaseSceneObject*>(sender);
            calls.push_back(std::to_string(o->Tag()) + ":" + std::to_string(int(delta * 10)) + ":" +
                            std::to_string(int(now)));
        }
    } recorder;
    // The handler refers to the local recorder, so AdvanceTime may be called on these objects only
    // while the test body runs.
    auto handler = TGLProgressEvent::Bind<&Recorder::Progress>(&recorder);
    auto* parent = Make(Root());
    parent->SetTag(0);
    parent->SetOnProgress(handler);
    for (int i = 1; i <= 2; ++i) {
        auto* child = Make(parent);
        child->SetTag(i);
        child->SetOnProgress(handler);
    }
    parent->AdvanceTime({0.5, 3});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"2:5:3", "1:5:3", "0:5:3"}));
}

// A handler may clear or replace itself while it runs: the call goes on with the handler as it
// was, and the next step sees the new one.
TEST_F(SceneTreeTest, AProgressHandlerMayClearOrReplaceItselfWhileItRuns) {
    struct Recorder {
        std::vector<std::string> calls;
        TGLBaseSceneObject* object = nullptr;
        void Clearing(TObject*, double, double) {
            calls.push_back("clearing");
            // This drops the handler that is running at this moment. The entry after it shows that
            // the running call still finds its recorder.
            object->SetOnProgress({});
            calls.push_back("after clearing");
        }
        void Replacing(TObject*, double, double) {
            calls.push_back("replacing");
            object->SetOnProgress(TGLProgressEvent::Bind<&Recorder::Plain>(this));
            calls.push_back("after replacing");
        }
        void Plain(TObject*, double, double) { calls.push_back("plain"); }
    } recorder;
    recorder.object = Make(Root());
    recorder.object->SetOnProgress(TGLProgressEvent::Bind<&Recorder::Clearing>(&recorder));
    recorder.object->AdvanceTime({0.1, 1});
    // The handler is empty by now, so this step adds no entry; a second "clearing" in the list
    // would mean the old handler was still called.
    recorder.object->AdvanceTime({0.1, 2});
    EXPECT_FALSE(recorder.object->OnProgress());
    recorder.object->SetOnProgress(TGLProgressEvent::Bind<&Recorder::Replacing>(&recorder));
    // Time 3 still runs Replacing to its end; Plain is first called at time 4, which gives the
    // last entry.
    recorder.object->AdvanceTime({0.1, 3});
    recorder.object->AdvanceTime({0.1, 4});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"clearing", "after clearing", "replacing",
                                                        "after replacing", "plain"}));
}

// A chain of objects far deeper than a description may nest (code can build one) is walked for
// its matrices and bounds and freed without running out of stack; the writer refuses it, as the
// reader would refuse what it wrote.
TEST(DeepSceneTree, AChainFiveThousandDeepIsWalkedWrittenAndFreed) {
    auto form = std::make_unique<TComponent>(nullptr);
    auto* scene = new TGLScene(form.get());
    TGLBaseSceneObject* deepest = scene->ObjectRoot();
    for (int i = 0; i < 5000; ++i) {
        deepest = deepest->CreateChild<TDirectOpenGL>();
        deepest->Position()->SetPointXYZ(0, 0.001f, 0);
    }
    // 5000 steps of 0.001 add up to 5; the tolerance takes in the rounding of that many float
    // additions.
    EXPECT_NEAR(deepest->WorldPosition().y, 5.0f, 0.01f);
    const TAxisBox box = scene->ObjectRoot()->HierarchicalBox();
    EXPECT_GE(box.max.y, 4.9f);
    // A try block instead of EXPECT_THROW, because the message is checked too. ADD_FAILURE is
    // reached only when the writer throws nothing.
    try {
        WriteDescription(*form);
        ADD_FAILURE() << "written";
    } catch (const EStreamError& e) {
        EXPECT_NE(std::string(e.what()).find("nested deeper than 256 levels"), std::string::npos) << e.what();
    }
    // Frees the chain inside the test body, so a recursion too deep for the stack would show up
    // here.
    form.reset();
}

}  // namespace
}  // namespace tovaro

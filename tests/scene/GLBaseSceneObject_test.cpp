// Transformation and change marking of scene objects. Expected values are worked out by hand in
// the row-vector convention (p' = p * M, translation in row 3, world = local * parent's world).
#include <tovaro/scene/GLBaseSceneObject.h>

#include <gtest/gtest.h>

#include <cmath>

#include <tovaro/base/Assert.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/scene/GLScene.h>
#include "SceneTestSupport.h"

namespace tovaro {
namespace {

using testing::ExpectMat4Near;
using testing::ExpectVec4Near;
using testing::TCountingBuffer;

// A scene with one counting buffer and one object whose matrices have been computed, so that
// the next change is the first of a burst.
class SceneObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        mScene.RegisterBuffer(&mBuffer);
        mObject = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
        Settle(mObject);
        mBuffer.changes = 0;
    }
    // What a frame does to the flags: every matrix read back.
    static void Settle(TGLBaseSceneObject* o) {
        o->WorldMatrix();
        o->InverseWorldMatrix();
        for (int i = 0; i < o->ChildCount(); ++i) Settle(o->ChildAt(i));
    }

    TGLScene mScene{nullptr};
    TCountingBuffer mBuffer;
    TGLBaseSceneObject* mObject = nullptr;
};

TEST_F(SceneObjectTest, NewObjectsAreIdentityAndPositionIsRowThree) {
    TGLBaseSceneObject fresh(nullptr);
    EXPECT_EQ(fresh.Changes(), (TSceneObjectChanges{chLocalMatrix, chWorldMatrix, chInverseWorldMatrix,
                                                    chStructure}));
    ExpectMat4Near(fresh.LocalMatrixCopy(), IdentityMatrix, 0);
    ExpectMat4Near(fresh.WorldMatrix(), IdentityMatrix, 0);

    mObject->Position()->SetPointXYZ(1, 2, 3);
    ExpectVec4Near(mObject->WorldMatrix()[3], 1, 2, 3, 1, 0);
    ExpectVec4Near(mObject->WorldPosition(), 1, 2, 3, 1, 0);
}

TEST_F(SceneObjectTest, ChildrenLiveInTheirParentsSpaceButRootsDoNotMoveThem) {
    mObject->Position()->SetPointXYZ(1, 0, 0);
    auto* child = mObject->CreateChild<TGLBaseSceneObject>();
    child->Position()->SetPointXYZ(0, 1, 0);
    ExpectVec4Near(child->WorldPosition(), 1, 1, 0, 1, 0);

    // The root's own matrix is ignored for its children.
    auto* direct = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    direct->Position()->SetPointXYZ(0, 1, 0);
    mScene.ObjectRoot()->Position()->SetPointXYZ(5, 5, 5);
    ExpectVec4Near(direct->WorldPosition(), 0, 1, 0, 1, 0);
}

TEST_F(SceneObjectTest, LocalMatrixRowsComeFromUpDirectionScaleAndPosition) {
    // Direction (0, 1, 0) forces Up to (0, 0, -1) (the z-axis fallback), and row 0 = Up x
    // Direction = (0, 0, -1) x (0, 1, 0) = (1, 0, 0).
    mObject->Direction()->SetVectorXYZ(0, 1, 0);
    ExpectVec4Near(mObject->Up()->AsVec4(), 0, 0, -1, 0);
    mObject->Scale()->SetVectorXYZ(2, 3, 4);
    mObject->Position()->SetPointXYZ(7, 8, 9);
    const TMat4f expected{{{2, 0, 0, 0}, {0, 0, -3, 0}, {0, 4, 0, 0}, {7, 8, 9, 1}}};
    ExpectMat4Near(mObject->LocalMatrixCopy(), expected);
}

TEST_F(SceneObjectTest, InverseWorldMatrixUndoesTheWorldMatrix) {
    // General path (non-unit scale): diag(2, 4, 8) then a move by (1, 2, 3).
    mObject->Scale()->SetVectorXYZ(2, 4, 8);
    mObject->Position()->SetPointXYZ(1, 2, 3);
    ExpectVec4Near(mObject->WorldToLocal({1, 2, 3, 1}), 0, 0, 0, 1);
    ExpectVec4Near(mObject->WorldToLocal({3, 6, 11, 1}), 1, 1, 1, 1);

    // Rigid path through a turned parent: the parent's z axis points along world x, so a child
    // at local (0, 0, 2) under a parent at (1, 0, 0) sits at world (3, 0, 0).
    auto* parent = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    parent->Position()->SetPointXYZ(1, 0, 0);
    parent->SetTurnAngle(90);
    auto* child = parent->CreateChild<TGLBaseSceneObject>();
    child->Position()->SetPointXYZ(0, 0, 2);
    ExpectVec4Near(child->WorldPosition(), 3, 0, 0, 1);
    ExpectVec4Near(child->WorldToLocal({3, 0, 0, 1}), 0, 0, 0, 1);
    ExpectVec4Near(parent->WorldToLocal({3, 0, 0, 1}), 0, 0, 2, 1);
    ExpectVec4Near(child->LocalToWorld({0, 0, 1, 1}), 4, 0, 0, 1);
    ExpectVec4Near(child->WorldDirection(), 1, 0, 0, 0);
    ExpectVec4Near(child->WorldUp(), 0, 1, 0, 0);
}

TEST_F(SceneObjectTest, AngleSettersTurnByTheDifference) {
    struct Case {
        const char* what;
        void (TGLBaseSceneObject::*setter)(float);
        float angle;
        TVec4f direction, up;
    };
    // Turn: about Up (0, 1, 0), z goes to x. Pitch: about Direction x Up = (-1, 0, 0).
    // Roll: about Direction (0, 0, 1), y goes to -x.
    const Case cases[] = {
        {"turn 90", &TGLBaseSceneObject::SetTurnAngle, 90, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {"pitch 90", &TGLBaseSceneObject::SetPitchAngle, 90, {0, 1, 0, 0}, {0, 0, -1, 0}},
        {"roll 90", &TGLBaseSceneObject::SetRollAngle, 90, {0, 0, 1, 0}, {-1, 0, 0, 0}},
        {"turn -90", &TGLBaseSceneObject::SetTurnAngle, -90, {-1, 0, 0, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        TGLBaseSceneObject o(nullptr);
        (o.*c.setter)(c.angle);
        SCOPED_TRACE(c.what);
        const TVec4f d = o.Direction()->AsVec4(), u = o.Up()->AsVec4();
        ExpectVec4Near(d, c.direction.x, c.direction.y, c.direction.z, 0);
        ExpectVec4Near(u, c.up.x, c.up.y, c.up.z, 0);
    }
}

TEST_F(SceneObjectTest, StoredAnglesAreWrappedAndEqualValuesDoNothing) {
    mObject->SetTurnAngle(90);
    EXPECT_FLOAT_EQ(mObject->TurnAngle(), 90);
    Settle(mObject);
    mBuffer.changes = 0;
    mObject->SetTurnAngle(90);
    EXPECT_EQ(mBuffer.changes, 0);
    // 450 turns a full circle more and stores 90.
    mObject->SetTurnAngle(450);
    EXPECT_FLOAT_EQ(mObject->TurnAngle(), 90);
    ExpectVec4Near(mObject->Direction()->AsVec4(), 1, 0, 0, 0, 1e-5f);
    EXPECT_EQ(mBuffer.changes, 1);
    // 190 from 90 turns by 100 (z ends at 190 degrees from +z about y) and stores -170.
    mObject->SetTurnAngle(190);
    EXPECT_FLOAT_EQ(mObject->TurnAngle(), -170);
    const double a = 190 * M_PI / 180;
    ExpectVec4Near(mObject->Direction()->AsVec4(), float(std::sin(a)), 0, float(std::cos(a)), 0);
}

// The angles are kept only once an object has turned; every way in must see the same angles
// and the same Rotation object as when it was made with the object.
TEST_F(SceneObjectTest, AnglesOfAnObjectThatNeverTurnedAreZeroEverywhere) {
    TGLBaseSceneObject* still = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    EXPECT_EQ(still->TurnAngle(), 0.0f);
    still->SetPitchAngle(0);
    EXPECT_EQ(still->PitchAngle(), 0.0f);
    ExpectVec4Near(still->Direction()->AsVec4(), 0, 0, 1, 0, 0);

    // Copying a turned object copies its angles; copying a still one puts them back to rest.
    mObject->SetTurnAngle(30);
    mObject->SetRollAngle(-20);
    TGLBaseSceneObject* copy = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    copy->Assign(mObject);
    EXPECT_FLOAT_EQ(copy->TurnAngle(), 30);
    EXPECT_FLOAT_EQ(copy->RollAngle(), -20);
    TGLCoordinates* rotation = copy->Rotation();
    copy->Assign(still);
    EXPECT_EQ(copy->Rotation(), rotation);
    ExpectVec4Near(rotation->AsVec4(), 0, 0, 0, 1, 0);
    EXPECT_EQ(rotation->Owner(), copy);

    // Reached first through its accessor, the rotation is at rest and reports to its object.
    TGLCoordinates* fresh = still->Rotation();
    EXPECT_EQ(fresh, still->Rotation());
    ExpectVec4Near(fresh->AsVec4(), 0, 0, 0, 1, 0);
    Settle(still);
    mBuffer.changes = 0;
    fresh->SetX(10);
    EXPECT_EQ(mBuffer.changes, 1);
    EXPECT_FLOAT_EQ(still->PitchAngle(), 10);
}

TEST_F(SceneObjectTest, RotorIncrementsAccumulateLikeOneRotation) {
    for (int tick = 0; tick < 23; ++tick) mObject->SetTurnAngle(mObject->TurnAngle() + 4);
    const double a = 92 * M_PI / 180;
    ExpectVec4Near(mObject->Direction()->AsVec4(), float(std::sin(a)), 0, float(std::cos(a)), 0, 1e-5f);
    ExpectVec4Near(mObject->Up()->AsVec4(), 0, 1, 0, 0, 1e-5f);
    for (int tick = 23; tick < 90; ++tick) mObject->SetTurnAngle(mObject->TurnAngle() + 4);
    ExpectVec4Near(mObject->Direction()->AsVec4(), 0, 0, 1, 0, 1e-4f);
    EXPECT_NEAR(mObject->TurnAngle(), 0, 1e-3);
    // The position of a tmLocal object never moves.
    ExpectVec4Near(mObject->Position()->AsVec4(), 0, 0, 0, 1, 0);
}

TEST_F(SceneObjectTest, TransformationModesTurnAboutTheParentsAxes) {
    // Parent with Up (1, 0, 0) (Direction stays (0, 0, 1)).
    mObject->Up()->SetVectorXYZ(1, 0, 0);
    ExpectVec4Near(mObject->Direction()->AsVec4(), 0, 0, 1, 0);

    auto* noPos = mObject->CreateChild<TGLBaseSceneObject>();
    noPos->Position()->SetPointXYZ(0, 1, 0);
    noPos->SetTransformationMode(tmParentNoPos);
    noPos->SetTurnAngle(90);
    // +90 about x: z goes to -y, y goes to z.
    ExpectVec4Near(noPos->Direction()->AsVec4(), 0, -1, 0, 0);
    ExpectVec4Near(noPos->Up()->AsVec4(), 0, 0, 1, 0);
    ExpectVec4Near(noPos->Position()->AsVec4(), 0, 1, 0, 1, 0);

    auto* withPos = mObject->CreateChild<TGLBaseSceneObject>();
    withPos->Position()->SetPointXYZ(0, 1, 0);
    withPos->SetTransformationMode(tmParentWithPos);
    withPos->SetTurnAngle(90);
    ExpectVec4Near(withPos->Position()->AsVec4(), 0, 0, 1, 1);
}

TEST_F(SceneObjectTest, AnglesOnlyStoreWhileLoading) {
    mObject->IncludeState(csLoading);
    mObject->SetTurnAngle(90);
    mObject->ExcludeState(csLoading);
    EXPECT_FLOAT_EQ(mObject->TurnAngle(), 90);
    ExpectVec4Near(mObject->Direction()->AsVec4(), 0, 0, 1, 0, 0);
    EXPECT_EQ(mBuffer.changes, 0);
}

TEST_F(SceneObjectTest, DirectionAndUpStayPerpendicular) {
    // Up parallel to Direction: both fallbacks for the right vector are needed; (1, 0, 0) x
    // (0, 0, 1) = (0, -1, 0), then Direction = (0, 0, 1) x (0, -1, 0) = (1, 0, 0).
    mObject->Up()->SetVectorXYZ(0, 0, 1);
    ExpectVec4Near(mObject->Up()->AsVec4(), 0, 0, 1, 0);
    ExpectVec4Near(mObject->Direction()->AsVec4(), 1, 0, 0, 0);

    // A non-unit, slanted direction is normalised and Up is made perpendicular to it.
    mObject->Direction()->SetVectorXYZ(0, 3, 4);
    ExpectVec4Near(mObject->Direction()->AsVec4(), 0, 0.6f, 0.8f, 0);
    EXPECT_NEAR(Vec4Dot(mObject->Up()->AsVec4(), mObject->Direction()->AsVec4()), 0, 1e-6);
    EXPECT_NEAR(Vec4Length(mObject->Up()->AsVec4()), 1, 1e-6);

    // A zero vector reaching the object becomes its default.
    mObject->Direction()->SetVectorXYZ(0, 0, 0);
    ExpectVec4Near(mObject->Direction()->AsVec4(), 0, 0, 1, 0);
}

TEST_F(SceneObjectTest, ZeroVectorsThroughThePropertiesAreIgnoredSilently) {
    TGLCoordinates zero(nullptr, {0, 0, 0, 0}, ckVector);
    mObject->SetDirection(&zero);
    mObject->SetUp(&zero);
    EXPECT_EQ(mBuffer.changes, 0);
    ExpectVec4Near(mObject->Direction()->AsVec4(), 0, 0, 1, 0, 0);
    ExpectVec4Near(mObject->Up()->AsVec4(), 0, 1, 0, 0, 0);

    TGLCoordinates scale(nullptr, {2, 2, 2, 0}, ckVector);
    mObject->SetScale(&scale);
    EXPECT_EQ(mBuffer.changes, 1);
    ExpectVec4Near(mObject->LocalMatrixCopy()[1], 0, 2, 0, 0);
}

TEST_F(SceneObjectTest, SetLocalMatrixDecomposesIntoTheCoordinates) {
    // A turn by 90 about y, uniform scale 2, move to (1, 2, 3).
    const TMat4f m{{{0, 0, -2, 0}, {0, 2, 0, 0}, {2, 0, 0, 0}, {1, 2, 3, 1}}};
    mObject->SetLocalMatrix(m);
    ExpectVec4Near(mObject->Direction()->AsVec4(), 1, 0, 0, 0);
    ExpectVec4Near(mObject->Up()->AsVec4(), 0, 1, 0, 0);
    ExpectVec4Near(mObject->Scale()->AsVec4(), 2, 2, 2, 0);
    ExpectVec4Near(mObject->Position()->AsVec4(), 1, 2, 3, 1);
    ExpectMat4Near(mObject->LocalMatrixCopy(), m);
    EXPECT_EQ(mBuffer.changes, 1);
}

TEST_F(SceneObjectTest, ABurstOfChangesReachesTheBuffersOnce) {
    mObject->Position()->SetPointXYZ(1, 0, 0);
    mObject->Position()->SetPointXYZ(2, 0, 0);
    mObject->Direction()->SetVectorXYZ(1, 0, 0);
    mObject->SetTurnAngle(30);
    EXPECT_EQ(mBuffer.changes, 1);
    EXPECT_EQ(mBuffer.lastScene, &mScene);
    // The next frame reads the matrices; the next change is a new burst.
    Settle(mObject);
    mObject->Position()->SetPointXYZ(3, 0, 0);
    EXPECT_EQ(mBuffer.changes, 2);
}

TEST_F(SceneObjectTest, MovingAParentRebuildsEachDescendantOnce) {
    std::vector<TGLBaseSceneObject*> descendants;
    for (int i = 0; i < 3; ++i) {
        auto* child = mObject->CreateChild<TGLBaseSceneObject>();
        descendants.push_back(child);
        for (int j = 0; j < 2; ++j) descendants.push_back(child->CreateChild<TGLBaseSceneObject>());
    }
    Settle(mObject);
    std::vector<uint64_t> before;
    for (auto* d : descendants) before.push_back(d->WorldMatrixRebuildCount());
    const uint64_t parentBefore = mObject->WorldMatrixRebuildCount();

    mObject->Position()->SetPointXYZ(1, 0, 0);
    mObject->Position()->SetPointXYZ(2, 0, 0);
    mObject->SetTurnAngle(10);
    for (int pass = 0; pass < 2; ++pass)
        for (auto* d : descendants) d->WorldMatrix();
    for (size_t i = 0; i < descendants.size(); ++i)
        EXPECT_EQ(descendants[i]->WorldMatrixRebuildCount(), before[i] + 1) << "descendant " << i;
    EXPECT_EQ(mObject->WorldMatrixRebuildCount(), parentBefore + 1);
    ExpectVec4Near(descendants[1]->WorldPosition(), 2, 0, 0, 1);
}

TEST_F(SceneObjectTest, SuspendedUpdatesReportOnceAtTheEnd) {
    mObject->SuspendUpdates();
    mObject->SetVisible(false);
    mObject->SetShowAxes(true);
    EXPECT_EQ(mBuffer.changes, 0);
    mObject->ResumeUpdates();
    EXPECT_EQ(mBuffer.changes, 1);
    try {
        mObject->ResumeUpdates();
        FAIL() << "an unbalanced ResumeUpdates must fail";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unbalanced Begin/EndUpdate", 0), 0u) << e.what();
    }
    mObject->SetVisible(true);
    EXPECT_EQ(mBuffer.changes, 2) << "the count stayed at 0";
}

TEST_F(SceneObjectTest, PlainSettersSignalOnlyRealChanges) {
    struct Case {
        const char* what;
        std::function<void()> write;
        int changes;
    };
    const Case cases[] = {
        {"same visibility", [&] { mObject->SetVisible(true); }, 0},
        {"new visibility", [&] { mObject->SetVisible(false); }, 1},
        {"same sorting", [&] { mObject->SetObjectsSorting(osInherited); }, 0},
        {"new sorting", [&] { mObject->SetObjectsSorting(osNone); }, 1},
        {"new culling", [&] { mObject->SetVisibilityCulling(vcObjectBased); }, 1},
        {"axes", [&] { mObject->SetShowAxes(true); }, 1},
        {"transformation mode", [&] { mObject->SetTransformationMode(tmParentNoPos); }, 0},
        {"tag float", [&] { mObject->SetTagFloat(2.5f); }, 0},
    };
    for (const Case& c : cases) {
        mBuffer.changes = 0;
        c.write();
        EXPECT_EQ(mBuffer.changes, c.changes) << c.what;
    }
}

// Exposes the structure flag the rendering traversal clears when it compiles a list.
class TCompilingObject : public TGLBaseSceneObject {
public:
    explicit TCompilingObject(TComponent* owner, bool noList) : TGLBaseSceneObject(owner) {
        if (noList) SetObjectStyle({NoDisplayList});
    }
    void Compiled() { ExcludeChange(chStructure); }
};

TEST_F(SceneObjectTest, StructureChangesSignalOncePerCompilation) {
    for (bool noList : {false, true}) {
        auto* o = new TCompilingObject(&mScene, noList);
        mScene.ObjectRoot()->AppendChild(o);
        o->Compiled();
        mBuffer.changes = 0;
        o->InvalidateStructure();
        o->InvalidateStructure();
        // Objects without a display list redraw every time, so each change is reported.
        EXPECT_EQ(mBuffer.changes, noList ? 2 : 1) << "noList " << noList;
        EXPECT_TRUE(o->Changes().Contains(chStructure));
    }
}

TEST_F(SceneObjectTest, NothingIsReportedWhileReadingOrOutsideAScene) {
    mObject->IncludeState(csReading);
    mObject->SetVisible(false);
    mObject->ExcludeState(csReading);
    EXPECT_EQ(mBuffer.changes, 0);

    TGLBaseSceneObject loose(nullptr);
    loose.SetVisible(false);  // no scene to tell, and nothing fails
    EXPECT_FALSE(loose.Visible());
}

TEST_F(SceneObjectTest, DefaultHitTestsUseHalfTheScale) {
    mObject->Position()->SetPointXYZ(0, 0, -5);
    mObject->Scale()->SetVectorXYZ(2, 4, 2);  // half extents (1, 2, 1), radius 2
    EXPECT_FLOAT_EQ(mObject->BoundingRadius(), 2);
    // The object spans x in [-1, 1], y in [-2, 2], z in [-6, -4] of the world.
    EXPECT_TRUE(mObject->ContainsPoint({0.9f, -1.9f, -4.1f, 1}));
    EXPECT_FALSE(mObject->ContainsPoint({1.1f, 0, -5, 1}));
    EXPECT_FALSE(mObject->ContainsPoint({0, 2.1f, -5, 1}));
    EXPECT_FALSE(mObject->ContainsPoint({0, 0, -3.9f, 1}));

    TVec4f hit{9, 9, 9, 9}, normal{9, 9, 9, 9};
    ASSERT_TRUE(mObject->IntersectRay({0, 0, 0, 1}, {0, 0, -1, 0}, &hit, &normal));
    ExpectVec4Near(hit, 0, 0, -3, 1);
    ExpectVec4Near(normal, 0, 0, 1, 0);
    // Starting inside the sphere gives the exit point.
    ASSERT_TRUE(mObject->IntersectRay({0, 0, -5, 1}, {0, 0, -1, 0}, &hit, nullptr));
    ExpectVec4Near(hit, 0, 0, -7, 1);
    // A miss leaves the outputs alone.
    TVec4f untouched{9, 9, 9, 9};
    EXPECT_FALSE(mObject->IntersectRay({5, 0, 0, 1}, {0, 0, -1, 0}, &untouched, nullptr));
    ExpectVec4Near(untouched, 9, 9, 9, 9, 0);
}

}  // namespace
}  // namespace tovaro

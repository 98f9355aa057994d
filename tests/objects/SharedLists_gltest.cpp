// Display lists shared by primitives of equal shape: what is recorded once, what each object
// calls, and when a list goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../scene/SceneBufferFixture.h"
#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Disk.h>
#include <tovaro/objects/Sphere.h>
#include <tovaro/scene/GLSharedLists.h>

namespace tovaro {

// The scene tests' recorded context, defined for this executable too.
TOVARO_DEFINE_CLASS_INFO(TRecordedContext, TGLContext, [](TObject*) -> TObject* { return new TRecordedContext(); })

// A cylinder whose drawing adds to its base class's: it must never share the base class's list.
class TRingedCylinder : public TCylinder {
public:
    using TCylinder::TCylinder;
    void BuildGeometry(TRenderContextInfo& rci) override {
        TCylinder::BuildGeometry(rci);
        glPassThrough(7);
    }
};

namespace {

using SharedListsGL = SceneBufferGL;

// How many recorded calls read exactly text.
std::size_t Times(const TGLRecorder& rec, const std::string& text) {
    const std::vector<std::string> texts = rec.Texts();
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

std::string CallOf(const TGLBaseSceneObject* object) {
    return "glCallList(" + std::to_string(object->ListHandle()->GLName()) + ")";
}

TEST_F(SharedListsGL, EqualPrimitivesRecordOneListAndCallIt) {
    const int before = SharedListCount();
    auto* a = mScene.ObjectRoot()->CreateChild<TSphere>();
    auto* b = mScene.ObjectRoot()->CreateChild<TSphere>();
    b->Position()->SetPointXYZ(1, 0, 0);
    b->Scale()->SetVectorXYZ(2, 2, 2);  // the matrix around the list, not the list
    auto* c = mScene.ObjectRoot()->CreateChild<TSphere>();
    c->SetSlices(8);
    Frame();
    EXPECT_EQ(mRec.Count("glNewList"), 2u);
    EXPECT_EQ(a->ListHandle(), b->ListHandle());
    EXPECT_NE(a->ListHandle()->GLName(), 0u);
    EXPECT_NE(c->ListHandle()->GLName(), a->ListHandle()->GLName());
    EXPECT_EQ(Times(mRec, CallOf(a)), 2u);
    EXPECT_EQ(Times(mRec, CallOf(c)), 1u);
    EXPECT_EQ(SharedListCount(), before + 2);

    Frame();
    EXPECT_EQ(mRec.Count("glNewList"), 0u) << "replayed until a structural change";

    // Changing one object gives it its own list; the other keeps the list it had.
    const std::string shared = CallOf(a);
    b->SetRadius(2);
    Frame();
    EXPECT_EQ(mRec.Count("glNewList"), 1u);
    EXPECT_EQ(Times(mRec, shared), 1u);
    EXPECT_EQ(Times(mRec, CallOf(b)), 1u);
    EXPECT_NE(CallOf(b), shared);
    EXPECT_EQ(mRec.Count("glDeleteLists"), 0u);

    // Back to the same shape: it joins the first list again, and its own list goes.
    b->SetRadius(a->Radius());
    Frame();
    EXPECT_EQ(mRec.Count("glNewList"), 0u);
    EXPECT_EQ(mRec.Count("glDeleteLists"), 1u);
    EXPECT_EQ(CallOf(b), shared);
    EXPECT_EQ(Times(mRec, shared), 2u);

    // The list lives while one of its objects does.
    mRec.Clear();
    delete a;
    EXPECT_EQ(mRec.Count("glDeleteLists"), 0u);
    delete b;
    EXPECT_EQ(mRec.Count("glDeleteLists"), 1u);
    delete c;
    EXPECT_EQ(SharedListCount(), before);
}

TEST_F(SharedListsGL, WhatChangesTheGeometryOrIsNotKnownSharesNothing) {
    struct TCase {
        const char* what;
        TGLBaseSceneObject* (*make)(TGLBaseSceneObject* parent);
    };
    const TCase cases[] = {
        {"inside normals", [](TGLBaseSceneObject* p) -> TGLBaseSceneObject* {
             auto* c = p->CreateChild<TCylinder>();
             c->SetNormalDirection(ndInside);
             return c;
         }},
        {"flat normals", [](TGLBaseSceneObject* p) -> TGLBaseSceneObject* {
             auto* c = p->CreateChild<TCylinder>();
             c->SetNormals(nsFlat);
             return c;
         }},
        {"another alignment", [](TGLBaseSceneObject* p) -> TGLBaseSceneObject* {
             auto* c = p->CreateChild<TCylinder>();
             c->SetAlignment(caTop);
             return c;
         }},
        {"a cone of the same sizes", [](TGLBaseSceneObject* p) -> TGLBaseSceneObject* {
             return p->CreateChild<TCone>();
         }},
        {"a derived class", [](TGLBaseSceneObject* p) -> TGLBaseSceneObject* {
             auto* c = new TRingedCylinder(p);
             p->AppendChild(c);
             return c;
         }},
    };
    auto* plain = mScene.ObjectRoot()->CreateChild<TCylinder>();
    Frame();
    const std::string plainCall = CallOf(plain);
    for (const TCase& c : cases) {
        TGLBaseSceneObject* other = c.make(mScene.ObjectRoot());
        Frame();
        EXPECT_EQ(mRec.Count("glNewList"), 1u) << c.what;
        EXPECT_NE(CallOf(other), plainCall) << c.what;
        EXPECT_EQ(Times(mRec, plainCall), 1u) << c.what;
        delete other;
    }
    mScene.ObjectRoot()->AppendChild(new TRingedCylinder(mScene.ObjectRoot()));
    Frame();
    EXPECT_EQ(Times(mRec, "glPassThrough(7)"), 1u) << "the derived class's own list was recorded";
}

TEST_F(SharedListsGL, AListGoneWithItsContextIsRecordedAgainOnce) {
    auto* a = mScene.ObjectRoot()->CreateChild<TDisk>();
    auto* b = mScene.ObjectRoot()->CreateChild<TDisk>();
    Frame();
    ASSERT_EQ(mRec.Count("glNewList"), 1u);
    mViewer.Buffer()->DestroyRenderingContext();
    Frame();
    EXPECT_EQ(mRec.Count("glNewList"), 1u);
    EXPECT_EQ(a->ListHandle(), b->ListHandle());
    EXPECT_EQ(Times(mRec, CallOf(a)), 2u);
}

}  // namespace
}  // namespace tovaro

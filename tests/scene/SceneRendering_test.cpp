// The parts of rendering that need no OpenGL: world matrices under a moved root, the sizes that
// culling and ray tests use, hierarchical boxes, proxies, user drawing styles, fog settings,
// buffer settings and the viewers' sizes and cameras.
#include <gtest/gtest.h>

#include <cmath>

#include <tovaro/base/Exceptions.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/scene/DirectOpenGL.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLProxyObject.h>
#include <tovaro/scene/GLScene.h>
#include "SceneTestSupport.h"

namespace tovaro {
namespace {

using testing::ExpectVec4Near;

class SceneRenderingTest : public ::testing::Test {
protected:
    TGLBaseSceneObject* Child(TGLBaseSceneObject* parent, float x, float y, float z) {
        auto* o = parent->CreateChild<TGLBaseSceneObject>();
        o->Position()->SetPointXYZ(x, y, z);
        return o;
    }
    TGLScene mScene{nullptr};
};

TEST_F(SceneRenderingTest, UnderAMovedRootWorldToLocalUndoesWorldMatrix) {
    // The root's own matrix moves nothing below it, for the world matrix and for its inverse.
    mScene.ObjectRoot()->Position()->SetPointXYZ(100, 0, 0);
    mScene.ObjectRoot()->SetTurnAngle(45);
    TGLBaseSceneObject* rigid = Child(mScene.ObjectRoot(), 1, 2, 3);
    TGLBaseSceneObject* grandchild = Child(rigid, 0, 0, 1);
    ExpectVec4Near(rigid->WorldPosition(), 1, 2, 3, 1);
    ExpectVec4Near(rigid->WorldToLocal({1, 2, 3, 1}), 0, 0, 0, 1);
    ExpectVec4Near(grandchild->WorldToLocal({1, 2, 4, 1}), 0, 0, 0, 1);
    const TVec4f p{5, -1, 7, 1};
    ExpectVec4Near(grandchild->LocalToWorld(grandchild->WorldToLocal(p)), 5, -1, 7, 1, 1e-4f);
    // Scaled objects take the general inverse, which agreed already.
    rigid->Scale()->SetVectorXYZ(2, 2, 2);
    ExpectVec4Near(grandchild->LocalToWorld(grandchild->WorldToLocal(p)), 5, -1, 7, 1, 1e-4f);
}

TEST_F(SceneRenderingTest, CullingAndRayTestsMeasureAnObjectAtItsParentsScale) {
    auto* scaled = Child(mScene.ObjectRoot(), 0, 0, 0);
    scaled->Scale()->SetVectorXYZ(4, 1, 2);
    TGLBaseSceneObject* cube = Child(scaled, 0.6f, 0, 0);
    // The local value stays as it was; the parents' largest row length (4) multiplies it.
    EXPECT_FLOAT_EQ(cube->BoundingRadius(), 0.5f);
    EXPECT_FLOAT_EQ(cube->WorldBoundingRadius(), 2.0f);
    // Its own scale counts once, in the half extents.
    cube->Scale()->SetVectorXYZ(1, 3, 1);
    EXPECT_FLOAT_EQ(cube->BoundingRadius(), 1.5f);
    EXPECT_FLOAT_EQ(cube->WorldBoundingRadius(), 6.0f);
    cube->Scale()->SetVectorXYZ(1, 1, 1);

    // A ray from (0, 0, 10) through world (1, 0, 0): 1.4 from the cube's centre at (2.4, 0, 0),
    // inside the cube as drawn (x from 0.4 to 4.4).
    const TVec4f start{0, 0, 10, 1};
    const TVec4f direction = Vec4Normalized(TVec4f{1, 0, -10, 0});
    TVec4f hit{}, normal{};
    ASSERT_TRUE(cube->IntersectRay(start, direction, &hit, &normal));
    EXPECT_NEAR(Vec4Length(Vec4Diff(hit, cube->WorldPosition())), 2.0, 1e-4);
    EXPECT_EQ(mScene.FirstRayHit(start, direction), scaled);  // the parent is hit first
    // Under an unscaled parent the same ray misses the same cube.
    auto* plain = Child(mScene.ObjectRoot(), 0, 0, 0);
    TGLBaseSceneObject* small = Child(plain, 2.4f, 0, 0);
    EXPECT_FLOAT_EQ(small->WorldBoundingRadius(), 0.5f);
    EXPECT_FALSE(small->IntersectRay(start, direction, &hit, nullptr));
}

TEST_F(SceneRenderingTest, TheHierarchicalBoxHoldsTheSubtreeInTheObjectsOwnCoordinates) {
    TGLBaseSceneObject* parent = Child(mScene.ObjectRoot(), 10, 0, 0);
    TGLBaseSceneObject* child = Child(parent, 3, 0, 0);
    child->Scale()->SetVectorXYZ(2, 2, 2);
    TGLBaseSceneObject* turned = Child(parent, 0, 0, 0);
    turned->Scale()->SetVectorXYZ(4, 1, 1);
    turned->SetTurnAngle(90);  // its long side along z
    // The parent spans -0.5..0.5; the child (2 wide) sits at 3, spanning 2..4; the turned child
    // is 4 long along z and 1 wide. Each scale is counted once.
    parent->Scale()->SetVectorXYZ(10, 10, 10);  // the parent's own scale is outside its coordinates
    const TAxisBox box = parent->HierarchicalBox();
    EXPECT_NEAR(box.min.x, -0.5, 1e-5);
    EXPECT_NEAR(box.max.x, 4, 1e-5);
    EXPECT_NEAR(box.min.y, -1, 1e-5);
    EXPECT_NEAR(box.max.y, 1, 1e-5);
    EXPECT_NEAR(box.min.z, -2, 1e-5);
    EXPECT_NEAR(box.max.z, 2, 1e-5);
}

TEST_F(SceneRenderingTest, AProxyMeasuresAndHitsItsMasterFromItsOwnPlace) {
    TGLBaseSceneObject* master = Child(mScene.ObjectRoot(), 0, 0, -20);
    master->Scale()->SetVectorXYZ(2, 2, 2);
    auto* proxy = mScene.ObjectRoot()->CreateChild<TGLProxyObject>();
    EXPECT_FALSE(proxy->IntersectRay({0, 0, 0, 1}, {0, 0, -1, 0}, nullptr, nullptr));
    proxy->SetMasterObject(master);
    proxy->Position()->SetPointXYZ(5, 0, 0);
    proxy->Scale()->SetVectorXYZ(3, 1, 1);
    ExpectVec4Near(proxy->AxisAlignedHalfExtents(), 3, 1, 1, 0);
    // The ray is carried into the master's world through the proxy's local space: (5, 0, 10)
    // becomes (0, 0, 10) there and (0, 0, 0) in the master's world; the master's sphere (radius
    // 1 about (0, 0, -20)) is met at z = -19, which is 0.5 in the master's units and so
    // (5, 0, 0.5) back through the proxy. The normal comes back the same way, not normalised.
    TVec4f hit{}, normal{};
    ASSERT_TRUE(proxy->IntersectRay({5, 0, 10, 1}, {0, 0, -1, 0}, &hit, &normal));
    ExpectVec4Near(hit, 5, 0, 0.5f, 1, 1e-4f);
    ExpectVec4Near(normal, 0, 0, 0.5f, 0, 1e-4f);
    EXPECT_FALSE(proxy->IntersectRay({0, 0, 10, 1}, {0, 0, -1, 0}, nullptr, nullptr));
    // Proxies of each other (or of themselves) answer without asking back forever.
    auto* other = mScene.ObjectRoot()->CreateChild<TGLProxyObject>();
    other->SetMasterObject(proxy);
    proxy->SetMasterObject(other);
    EXPECT_FALSE(proxy->IntersectRay({5, 0, 10, 1}, {0, 0, -1, 0}, nullptr, nullptr));
    ExpectVec4Near(proxy->AxisAlignedHalfExtents(), 4.5f, 0.5f, 0.5f, 0);
    other->SetMasterObject(other);
    ExpectVec4Near(other->AxisAlignedHalfExtents(), 0.5f, 0.5f, 0.5f, 0);
    proxy->SetMasterObject(master);
    master->Free();
    EXPECT_EQ(proxy->MasterObject(), nullptr);
    ExpectVec4Near(proxy->AxisAlignedHalfExtents(), 1.5f, 0.5f, 0.5f, 0);
}

TEST_F(SceneRenderingTest, UserDrawingIsCompiledOnlyWhenAsked) {
    auto* direct = mScene.ObjectRoot()->CreateChild<TDirectOpenGL>();
    EXPECT_EQ(direct->ObjectStyle(), (TSceneObjectStyle{NoDisplayList, ResetsGLCaches}));
    direct->SetUseBuildList(true);
    EXPECT_EQ(direct->ObjectStyle(), TSceneObjectStyle{ResetsGLCaches});
    auto* copy = mScene.ObjectRoot()->CreateChild<TDirectOpenGL>();
    copy->Assign(direct);
    EXPECT_TRUE(copy->UseBuildList());
    EXPECT_FALSE(copy->ObjectStyle().Contains(NoDisplayList));
}

TEST(FogEnvironmentTest, DefaultsChangesAndAssignment) {
    TGLFogEnvironment fog(nullptr);
    EXPECT_TRUE(fog.IsAtDefaults());
    EXPECT_TRUE(fog.Changed());  // a new environment is sent at its first use
    TGLFogEnvironment other(nullptr);
    other.FogColor()->SetColorValue({0, 0, 0.5f, 1});
    EXPECT_FALSE(other.IsAtDefaults());  // a colour alone makes it worth storing
    other.SetFogMode(fmExp2);
    other.SetFogStart(3);
    fog.Assign(&other);
    EXPECT_EQ(fog.FogMode(), fmExp2);
    EXPECT_EQ(fog.FogStart(), 3);
    EXPECT_EQ(fog.FogColor()->ColorValue().z, 0.5f);
    EXPECT_TRUE(fog.Changed());
}

class TBufferEvents {
public:
    void Change(TObject*) { ++changes; }
    void Structure(TObject*) { ++structures; }
    int changes = 0;
    int structures = 0;
};

TEST(SceneBufferTest, SettingsSignalChangesAndPixelFormatSettingsStructuralChanges) {
    TGLSceneBuffer buffer(nullptr);
    TBufferEvents events;
    buffer.SetOnChange(TNotifyEvent::Bind<&TBufferEvents::Change>(&events));
    buffer.SetOnStructuralChange(TNotifyEvent::Bind<&TBufferEvents::Structure>(&events));
    buffer.SetColorDepth(cdDefault);
    buffer.SetDepthTest(true);
    EXPECT_EQ(events.changes + events.structures, 0);
    buffer.SetColorDepth(cd16bits);
    buffer.SetAntiAliasing(aa2x);
    buffer.SetDepthPrecision(dp16bits);
    buffer.SetContextOptions({roDoubleBuffer});
    EXPECT_EQ(events.structures, 4);
    EXPECT_EQ(events.changes, 0);
    buffer.SetDepthTest(false);
    buffer.SetFaceCulling(false);
    buffer.SetLighting(false);
    buffer.SetFogEnable(true);
    buffer.SetShadeModel(smFlat);
    buffer.SetBackgroundColor(0);
    buffer.FogEnvironment()->SetFogEnd(50);  // the environment reports through the buffer
    EXPECT_EQ(events.changes, 7);
    EXPECT_EQ(events.structures, 4);
    buffer.ResizeViewport(0, -5);
    EXPECT_EQ(buffer.Viewport().width, 1);
    EXPECT_EQ(buffer.Viewport().height, 1);
    buffer.RenderFrame();  // without a context: nothing
    EXPECT_EQ(buffer.FrameCount(), 0);
}

TEST(NonVisualViewerTest, SizesCamerasAndTheAbstractRender) {
    TGLScene scene(nullptr);
    auto* camera = scene.CameraRoot()->CreateChild<TGLCamera>();
    TGLMemoryViewer viewer(nullptr);
    EXPECT_EQ(viewer.Width(), 256);
    EXPECT_EQ(viewer.Height(), 256);
    viewer.SetWidth(0);
    viewer.SetHeight(-3);
    EXPECT_EQ(viewer.Width(), 1);
    EXPECT_EQ(viewer.Height(), 1);
    // A camera outside any scene is not taken.
    TGLCamera loose(nullptr);
    viewer.SetCamera(&loose);
    EXPECT_EQ(viewer.Camera(), nullptr);
    viewer.SetCamera(camera);
    EXPECT_EQ(viewer.Camera(), camera);
    camera->Free();
    EXPECT_EQ(viewer.Camera(), nullptr);
    TGLNonVisualViewer plain(nullptr);
    EXPECT_THROW(plain.Render(), EAbstractError);
}

}  // namespace
}  // namespace tovaro

namespace tovaro {
namespace {

TEST(RenderingDescriptionTest, ViewersProxiesAndUserDrawingRoundTrip) {
    TComponent form;
    auto* scene = new TGLScene(&form);
    scene->SetName("Scene");
    auto* master = new TDirectOpenGL(&form);
    master->SetName("Master");
    scene->ObjectRoot()->AppendChild(master);
    auto* proxy = new TGLProxyObject(&form);
    proxy->SetName("Copy");
    scene->ObjectRoot()->AppendChild(proxy);
    proxy->SetMasterObject(master);
    proxy->SetProxyOptions({pooObjects});
    proxy->Position()->SetPointXYZ(1, 2, 3);
    auto* direct = new TDirectOpenGL(&form);
    direct->SetName("Direct");
    scene->ObjectRoot()->AppendChild(direct);
    direct->SetUseBuildList(true);
    auto* camera = new TGLCamera(&form);
    camera->SetName("Camera");
    scene->CameraRoot()->AppendChild(camera);
    auto* viewer = new TGLMemoryViewer(&form);
    viewer->SetName("Viewer");
    viewer->SetCamera(camera);
    viewer->SetWidth(320);
    viewer->Buffer()->SetFogEnable(true);
    viewer->Buffer()->SetBackgroundColor(0x00336699);
    viewer->Buffer()->SetContextOptions({roDoubleBuffer, roStencilBuffer});
    viewer->Buffer()->FogEnvironment()->SetFogStart(3);
    viewer->Buffer()->FogEnvironment()->SetFogMode(fmExp);

    const std::string text = WriteDescription(form);
    TComponent again;
    ReadDescription(text, again);
    EXPECT_EQ(WriteDescription(again), text);
    auto* readViewer = dynamic_cast<TGLMemoryViewer*>(again.FindComponent("Viewer"));
    ASSERT_NE(readViewer, nullptr);
    EXPECT_EQ(readViewer->Width(), 320);
    EXPECT_EQ(readViewer->Camera(), again.FindComponent("Camera"));
    EXPECT_TRUE(readViewer->Buffer()->FogEnable());
    EXPECT_EQ(readViewer->Buffer()->FogEnvironment()->FogStart(), 3);
    EXPECT_EQ(readViewer->Buffer()->FogEnvironment()->FogMode(), fmExp);
    EXPECT_EQ(readViewer->Buffer()->BackgroundColor(), 0x00336699u);
    auto* readProxy = dynamic_cast<TGLProxyObject*>(again.FindComponent("Copy"));
    ASSERT_NE(readProxy, nullptr);
    EXPECT_EQ(readProxy->MasterObject(), again.FindComponent("Master"));
    EXPECT_EQ(readProxy->ProxyOptions(), TGLProxyObjectOptions{pooObjects});
    auto* readDirect = dynamic_cast<TDirectOpenGL*>(again.FindComponent("Direct"));
    ASSERT_NE(readDirect, nullptr);
    EXPECT_TRUE(readDirect->UseBuildList());
    // A buffer left at its defaults stores no fog environment.
    TComponent plain;
    auto* other = new TGLMemoryViewer(&plain);
    other->SetName("Other");
    EXPECT_EQ(WriteDescription(plain).find("FogEnvironment"), std::string::npos);
}

}  // namespace
}  // namespace tovaro

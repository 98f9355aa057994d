// The frame benchmark's scene and floor: the grid of copies, the copy made through the
// description reader, and the floor drawing what the engine draws (matrices after the rotors
// turned, the picture, triangle counts) on Mesa under the virtual display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "FrameScene.h"
#include <tovaro/app/Utovaro.h>
#include <tovaro/base/Exceptions.h>
#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/platform/Application.h>
#include <tovaro/platform/GLSceneViewer.h>
#include <tovaro/platform/Timer.h>
#include <tovaro/platform/X11Display.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace tovaro::bench {
namespace {

// ---- The grid (no display needed) ----

TEST(FrameGrid, ColumnsAreTheCeilingOfTheSquareRoot) {
    const struct {
        int32_t count, columns;
    } cases[] = {{1, 1}, {2, 2}, {4, 2}, {5, 3}, {9, 3}, {10, 4}, {100, 10}, {101, 11}, {1000, 32}, {5000, 71}};
    for (const auto& c : cases) {
        EXPECT_EQ(GridColumns(c.count), c.columns) << c.count;
        EXPECT_FLOAT_EQ(GridScale(c.count), 0.5f / float(c.columns)) << c.count;
    }
}

TEST(FrameGrid, CopiesLieOnThePlaneFacingTheEyeCentredOnTheRoot) {
    const TVec3f root{3, 3, 3}, eye{0.5f, 4, 0.5f}, up{0, 1, 0};
    const THalfView view{1.0, 0.5};
    const TVec3f f = Vec3Normalized(Vec3Diff(root, eye));
    const TVec3f r = Vec3Normalized(Vec3Cross(f, up));
    const TVec3f u = Vec3Cross(r, f);
    // One copy sits on the root.
    const TVec3f single = GridPosition(0, 1, root, eye, up, view);
    EXPECT_NEAR(single.x, 3, 1e-6);
    EXPECT_NEAR(single.y, 3, 1e-6);
    EXPECT_NEAR(single.z, 3, 1e-6);
    // Five copies: 3 columns, 2 rows. Offsets along r and u are ((col + 0.5) / 3 - 0.5) * 1.6 and
    // ((row + 0.5) / 2 - 0.5) * 0.8.
    const struct {
        int32_t index;
        double right, upward;
    } cases[] = {{0, -1.6 / 3, -0.2}, {1, 0, -0.2}, {2, 1.6 / 3, -0.2}, {3, -1.6 / 3, 0.2}, {4, 0, 0.2}};
    for (const auto& c : cases) {
        const TVec3f p = GridPosition(c.index, 5, root, eye, up, view);
        const TVec3f d = Vec3Diff(p, root);
        EXPECT_NEAR(Vec3Dot(d, f), 0, 1e-5) << c.index;
        EXPECT_NEAR(Vec3Dot(d, r), c.right, 1e-5) << c.index;
        EXPECT_NEAR(Vec3Dot(d, u), c.upward, 1e-5) << c.index;
    }
}

TEST(FrameGrid, ObjectBlockTakesTheWholeNestedBlock) {
    const std::string_view description = MainFormDescription();
    const std::string_view block = ObjectBlock(description, "DummyCube1");
    EXPECT_EQ(block.substr(0, 34), "    object DummyCube1: TDummyCube\n");
    EXPECT_NE(block.find("object Rotor2: TCube"), std::string_view::npos);
    EXPECT_NE(block.find("object Pale22: TCube"), std::string_view::npos);
    EXPECT_EQ(block.find("GLLightSource1"), std::string_view::npos);
    EXPECT_EQ(block.substr(block.size() - 8), "    end\n");
    // A nested block alone, and names that only start alike.
    const std::string_view text =
        "object A: TX\n  object AB: TY\n    object C: TZ\n    end\n  end\n  object B: TY\n  end\nend\n";
    EXPECT_EQ(ObjectBlock(text, "AB"), "  object AB: TY\n    object C: TZ\n    end\n  end\n");
    EXPECT_EQ(ObjectBlock(text, "B"), "  object B: TY\n  end\n");
    EXPECT_THROW(ObjectBlock(text, "D"), Exception);
    EXPECT_THROW(ObjectBlock("object D: TX\n  object E: TY\n  end\n", "D"), Exception);
}

// ---- The program's main window on the virtual display ----

class FrameBenchWindow : public ::testing::Test {
protected:
    void SetUp() override {
        application = std::make_unique<TApplication>();
        application->Initialize();
        form = application->CreateForm<TForm1>();
        form->Timer1()->SetEnabled(false);
        viewer = form->GLSceneViewer1();
        ASSERT_TRUE(viewer->OpenGLAvailable());
        buffer = viewer->Buffer();
        scene = form->GLScene1();
        form->Show();
        TX11ErrorTrap sync(X11Display());
        sync.Check("show");
    }
    void TearDown() override { application.reset(); }

    std::vector<TFloorRotor> Rotors(TComponent& rotorcraft) {
        return {{dynamic_cast<TGLBaseSceneObject*>(rotorcraft.FindComponent("Rotor")), 4},
                {dynamic_cast<TGLBaseSceneObject*>(rotorcraft.FindComponent("Rotor2")), 10}};
    }

    static void ExpectNear(const TMat4f& a, const TMat4f& b, float tolerance, const std::string& what) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], tolerance) << what << " [" << i << "][" << j << "]";
    }

    std::unique_ptr<TApplication> application;
    TForm1* form = nullptr;
    TGLSceneViewer* viewer = nullptr;
    TGLSceneBuffer* buffer = nullptr;
    TGLScene* scene = nullptr;
};

TEST_F(FrameBenchWindow, FloorLoadsTheEngineMatricesAndFollowsTheTurningRotors) {
    buffer->RenderFrame();
    buffer->RenderingContext()->MakeCurrent();
    TFrameFloor floor(*scene, buffer->ModelViewMatrix(), buffer->CameraPosition(), Rotors(*form));
    floor.DeleteLists();
    // The same rotorcraft placed elsewhere, at half its size: every matrix is followed by the
    // placement, the turning ones too.
    const TMat4f shift = Mat4FromScaleOffset(TVec3f{0.5f, 0.5f, 0.5f}, TVec3f{1, -2, 3});
    TFrameFloor placed(*scene, buffer->ModelViewMatrix(), buffer->CameraPosition(), Rotors(*form), foGrouped, {shift});
    placed.DeleteLists();
    buffer->RenderingContext()->ReleaseCurrent();
    EXPECT_EQ(placed.ItemCount(), 17u);
    EXPECT_EQ(placed.RotorCount(), 2u);
    // Sphere, cylinder, cone, the two skids with their two struts and tip each, and the two
    // rotors with two blades each; the dummy cube draws nothing.
    EXPECT_EQ(floor.ItemCount(), 17u);
    EXPECT_EQ(floor.RotorCount(), 2u);
    EXPECT_EQ(floor.WorldViewOf(form->DummyCube1()), nullptr);
    const TMat4f& view = buffer->ModelViewMatrix();
    for (const char* name : {"Sphere1", "Cone1", "Pointe2", "Rotor", "Pale1", "Pale22"}) {
        auto* object = dynamic_cast<TGLBaseSceneObject*>(form->FindComponent(name));
        ASSERT_NE(floor.WorldViewOf(object), nullptr) << name;
        ExpectNear(*floor.WorldViewOf(object), Mat4Product(object->WorldMatrix(), view), 1e-5f, name);
        ExpectNear(*placed.WorldViewOf(object), Mat4Product(object->WorldMatrix(), Mat4Product(shift, view)), 1e-5f,
                   name);
    }
    // 25 frames: 100 degrees on the main rotor, 250 on the tail rotor, through TurnAngle in the
    // engine and through the floor's own turn.
    for (int frame = 0; frame < 25; ++frame) {
        form->Rotor()->SetTurnAngle(form->Rotor()->TurnAngle() + 4);
        form->Rotor2()->SetTurnAngle(form->Rotor2()->TurnAngle() + 10);
        floor.Advance();
        placed.Advance();
    }
    for (const char* name : {"Rotor", "Pale1", "Pale2", "Rotor2", "Pale12", "Pale22", "Sphere1"}) {
        auto* object = dynamic_cast<TGLBaseSceneObject*>(form->FindComponent(name));
        ExpectNear(*floor.WorldViewOf(object), Mat4Product(object->WorldMatrix(), view), 1e-4f, name);
        ExpectNear(*placed.WorldViewOf(object), Mat4Product(object->WorldMatrix(), Mat4Product(shift, view)), 1e-4f,
                   name);
    }
}

TEST_F(FrameBenchWindow, CopiesReadThroughTheDescriptionKeepTheirPartsApart) {
    const std::string_view block = ObjectBlock(MainFormDescription(), "DummyCube1");
    TGLBaseSceneObject* a = ReadCopy(*scene, block, "DummyCube1_1");
    TGLBaseSceneObject* b = ReadCopy(*scene, block, "DummyCube1_2");
    EXPECT_EQ(a->Name(), "DummyCube1_1");
    EXPECT_EQ(a->Parent(), scene->ObjectRoot());
    EXPECT_EQ(a->ChildCount(), form->DummyCube1()->ChildCount());
    auto* rotorA = dynamic_cast<TGLBaseSceneObject*>(a->FindComponent("Rotor"));
    auto* rotorB = dynamic_cast<TGLBaseSceneObject*>(b->FindComponent("Rotor"));
    ASSERT_NE(rotorA, nullptr);
    ASSERT_NE(rotorB, nullptr);
    EXPECT_NE(rotorA, rotorB);
    EXPECT_NE(rotorA, form->Rotor());
    EXPECT_EQ(rotorA->Parent(), a);
    ExpectNear(rotorA->LocalMatrixCopy(), form->Rotor()->LocalMatrixCopy(), 0, "copied rotor");
    EXPECT_THROW(ReadCopy(*scene, "object X: TNoSuchClass\nend\n", "X1"), Exception);
    EXPECT_THROW(ReadCopy(*scene, "object Y: TDummyCube\n  Nonsense = 1\nend\n", "Y1"), Exception);
    EXPECT_EQ(scene->ObjectRoot()->ChildCount(), 4);  // the original, the light, two copies
}

TEST_F(FrameBenchWindow, FloorDrawsTheEnginePictureOfAGridOfCopies) {
    const std::string_view block = ObjectBlock(MainFormDescription(), "DummyCube1");
    TGLCamera* camera = form->GLCamera1();
    const TVec4f& r = form->DummyCube1()->Position()->AsVec4();
    const TVec4f& e = camera->Position()->AsVec4();
    const TVec3f root{r.x, r.y, r.z}, eye{e.x, e.y, e.z}, up{0, 1, 0};
    const int32_t w = buffer->Viewport().width, h = buffer->Viewport().height;
    EXPECT_EQ(w, 513);
    EXPECT_EQ(h, 451);
    const THalfView half = HalfViewAt(*camera, w, h, Vec3Length(Vec3Diff(root, eye)));
    // A frame of the original alone compiles the lists the placed floor draws it with.
    buffer->RenderFrame();
    std::vector<TGLBaseSceneObject*> copies;
    std::vector<TFloorRotor> rotors;
    for (int i = 0; i < 4; ++i) {
        TGLBaseSceneObject* copy = ReadCopy(*scene, block, "DummyCube1_" + std::to_string(i + 1));
        const TVec3f p = GridPosition(i, 4, root, eye, up, half);
        copy->Position()->SetPointXYZ(p.x, p.y, p.z);
        copy->Scale()->SetVectorXYZ(GridScale(4), GridScale(4), GridScale(4));
        for (const TFloorRotor& rotor : Rotors(*copy)) rotors.push_back(rotor);
        copies.push_back(copy);
    }
    form->DummyCube1()->SetVisible(false);

    TGLBitmap32 engine;
    buffer->RenderFrameTo(engine);
    TGLContext& context = *buffer->RenderingContext();
    // The floor draws the copies the engine drew, or the original alone placed four times over
    // (the copies hidden): both give the engine's picture.
    const std::vector<TMat4f> placements = GridPlacements(*form->DummyCube1(), 4, root, eye, up, half);
    for (const bool placed : {false, true})
    for (const TFloorOrder order : {foGrouped, foTree, foTreeDirect, foTreeEngineCalls}) {
        SCOPED_TRACE(order == foGrouped      ? "grouped by material"
                     : order == foTree       ? "in the engine's order"
                     : order == foTreeDirect ? "in the engine's order, cubes drawn directly"
                                             : "in the engine's order, with the engine's matrix calls");
        SCOPED_TRACE(placed ? "the original placed" : "the copies read");
        form->DummyCube1()->SetVisible(placed);
        for (TGLBaseSceneObject* copy : copies) copy->SetVisible(!placed);
        context.MakeCurrent();
        TFrameFloor floor(*scene, buffer->ModelViewMatrix(), buffer->CameraPosition(),
                          placed ? Rotors(*form) : rotors, order, placed ? placements : std::vector<TMat4f>{});
        EXPECT_EQ(floor.ItemCount(), 4u * 17u);
        EXPECT_EQ(floor.RotorCount(), 8u);
        // Grouped, the opaque parts need the grey, the red of the blades and the two glasses.
        if (order == foGrouped) {
            EXPECT_EQ(floor.MaterialCount(), 4u);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        floor.Draw();
        TGLBitmap32 bare;
        bare.SetBitmapWidth(w);
        bare.SetBitmapHeight(h);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, bare.Width());
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bare.Data());
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        floor.DeleteLists();
        context.ReleaseCurrent();

        ASSERT_EQ(engine.Width(), bare.Width());
        const uint8_t* p = engine.Data();
        const uint8_t* q = bare.Data();
        const uint8_t* background = engine.Data();  // the corner shows the clear colour
        int64_t drawn = 0, differing = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const size_t at = (size_t(y) * size_t(engine.Width()) + size_t(x)) * 4;
                bool differs = false, covered = false;
                for (int c = 0; c < 3; ++c) {
                    differs |= std::abs(int(p[at + c]) - int(q[at + c])) > 2;
                    covered |= p[at + c] != background[c];
                }
                drawn += covered;
                differing += differs;
            }
        }
        // Four rotorcraft cover a good part of the picture, and the floor's matches it.
        EXPECT_GT(drawn, int64_t(w) * h / 50);
        EXPECT_LE(differing, int64_t(w) * h / 1000) << differing << " of " << drawn << " drawn pixels differ";
    }
}

TEST_F(FrameBenchWindow, TrianglesAreCountedAsSent) {
    // A unit cube alone: six quads, twelve triangles; the rotorcraft's copies send as many as the
    // original does.
    auto* cube = scene->ObjectRoot()->CreateChild<TCube>();
    cube->Position()->SetPointXYZ(3, 3, 3);
    const std::string_view block = ObjectBlock(MainFormDescription(), "DummyCube1");
    TGLBaseSceneObject* copy = ReadCopy(*scene, block, "DummyCube1_1");
    buffer->RenderFrame();
    TGLContext& context = *buffer->RenderingContext();
    context.MakeCurrent();
    TFrameFloor floor(*scene, buffer->ModelViewMatrix(), buffer->CameraPosition(), {});
    EXPECT_EQ(floor.CountTriangles(cube), 12);
    const int64_t original = floor.CountTriangles(form->DummyCube1());
    EXPECT_GT(original, 6 * 12);
    EXPECT_EQ(floor.CountTriangles(copy), original);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    floor.DeleteLists();
    context.ReleaseCurrent();
}

}  // namespace
}  // namespace tovaro::bench

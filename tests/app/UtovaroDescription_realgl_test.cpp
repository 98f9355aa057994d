// The main window's embedded description, read by the application into TForm1: the window and
// viewer settings, the scene tree in its stored order, every stored value of the rotorcraft and
// the class defaults it relies on, checked against values written out here from the scene's
// tables (a decimal in the table stands for the single nearest to it, which is what a float
// literal is); and the description writes back to exactly the embedded bytes.
#include "AppFixture.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Sphere.h>
#include <tovaro/platform/GLSceneViewer.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneObject.h>

namespace tovaro {
namespace {

using test::TMainFormTest;
using AppDescription = TMainFormTest;

// Compares the raw bits of all four components, w included, with no tolerance: a value one
// rounding step off fails, and so does -0 where a table has 0. The tables below must therefore
// hold the exact float, not a rounded reading of it.
bool SameBits(const TVec4f& a, const TVec4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Nine significant digits are enough to tell any two floats apart, so a failure message shows
// exactly which value was read. The longest number printed this way takes 15 characters, so four
// of them with their punctuation fit in 128.
std::string Show(const TVec4f& v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.9g, %.9g, %.9g, %.9g)", v.x, v.y, v.z, v.w);
    return buf;
}

TEST_F(AppDescription, WritesBackToTheEmbeddedBytes) {
    const std::string written = WriteDescription(*form);
    // Compared with a plain `!=` so that a mismatch doesn't print two whole descriptions into the
    // test log; the written text goes to a file that can be compared with the source.
    if (written != MainFormDescription()) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the failure is reported.
        std::ofstream(std::string(TOVARO_BINARY_DIR) + "/Utovaro.written.desc") << written;
        ADD_FAILURE() << "the writer's form of the loaded window differs from src/app/Utovaro.desc; "
                         "it is in the build directory as Utovaro.written.desc";
    }
}

TEST_F(AppDescription, WindowViewerAndTimerSettings) {
    EXPECT_EQ(form->Name(), "Form1");
    EXPECT_EQ(app->MainForm(), form);
    EXPECT_EQ((std::array{form->Left(), form->Top(), form->Width(), form->Height()}),
              (std::array{198, 153, 521, 478}));
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_TRUE(form->KeyPreview());
    EXPECT_EQ(form->PixelsPerInch(), 96);
    // An event is equal only when both the method and the object match, so this shows that the
    // handler named in the description was bound to this very form.
    EXPECT_EQ(form->OnKeyPress(), TKeyPressEvent::Bind<&TForm1::FormKeyPress>(form));
    // A title, eight blanks, an address.
    EXPECT_TRUE(std::regex_match(form->Caption(), std::regex(R"(\S.*\S {8}https://\S+)")))
        << form->Caption();

    TGLSceneViewer* viewer = form->GLSceneViewer1();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Parent(), form);
    // The viewer is aligned to the client area, so its size follows from the form's: 521 - 513 = 8
    // and 478 - 451 = 27 are what the window's frame and caption take. A change to the form's
    // stored size has to be matched here.
    EXPECT_EQ((std::array{viewer->Left(), viewer->Top(), viewer->Width(), viewer->Height()}),
              (std::array{0, 0, 513, 451}));
    EXPECT_EQ(viewer->Align(), alClient);
    EXPECT_EQ(viewer->Camera(), form->GLCamera1());
    EXPECT_EQ(viewer->VSync(), vsmNoSync);
    EXPECT_EQ(viewer->OnMouseMove(), TMouseMoveEvent::Bind<&TForm1::GLSceneViewer1MouseMove>(form));
    const TGLSceneBuffer* buffer = viewer->Buffer();
    EXPECT_EQ(buffer->BackgroundColor(), clBtnFace);
    // The whole set is compared, so an option too many fails just as a missing one does.
    EXPECT_EQ(buffer->ContextOptions(), (TContextOptions{roDoubleBuffer, roRenderToWindow}));
    EXPECT_TRUE(buffer->DepthTest());
    EXPECT_TRUE(buffer->FaceCulling());
    EXPECT_TRUE(buffer->Lighting());
    EXPECT_FALSE(buffer->FogEnable());

    // Loading ended with the window and the context in place, before the window is shown.
    EXPECT_TRUE(viewer->HandleAllocated());
    EXPECT_FALSE(form->Visible());
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_NE(buffer->RenderingContext(), nullptr);
    const TGLContext& context = *buffer->RenderingContext();
    EXPECT_TRUE(context.HasPlatformContext());
    EXPECT_EQ(viewer->ViewerDC(), viewer->Handle());
    EXPECT_EQ(context.ContextFlags(), TRenderContextFlags{rcfDoubleBuffered});
    EXPECT_EQ(context.ColorBitCount(), 24);
    EXPECT_EQ(context.DepthBitCount(), 24);
    EXPECT_EQ(context.AlphaBitCount(), 0);
    EXPECT_EQ(context.StencilBitCount(), 0);
    EXPECT_EQ(context.AccumBitCount(), 0);
    EXPECT_EQ(context.AuxBufferCount(), 0);
    EXPECT_EQ(context.AntiAliasing(), aaDefault);

    TTimer* timer = form->Timer1();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval(), 5u);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->OnTimer(), TNotifyEvent::Bind<&TForm1::Timer1Timer>(form));
    EXPECT_TRUE(timer->Running()) << "ticking from the moment the form exists";

    EXPECT_EQ(form->LastX(), 0);
    EXPECT_EQ(form->LastY(), 0);
}

TEST_F(AppDescription, FifteenReferencesAreBoundToTheirComponents) {
    // The accessors are called while the table is built, so it holds the pointers as they were at
    // that moment and doesn't follow later changes.
    const std::vector<std::pair<const char*, TComponent*>> references = {
        {"GLScene1", form->GLScene1()},       {"GLSceneViewer1", form->GLSceneViewer1()},
        {"GLCamera1", form->GLCamera1()},     {"DummyCube1", form->DummyCube1()},
        {"Cylinder1", form->Cylinder1()},     {"GLLightSource1", form->GLLightSource1()},
        {"Cone1", form->Cone1()},             {"Sphere1", form->Sphere1()},
        {"Rotor", form->Rotor()},             {"Rotor2", form->Rotor2()},
        {"Pale1", form->Pale1()},             {"Timer1", form->Timer1()},
        {"Patin1", form->Patin1()},           {"Pointe1", form->Pointe1()},
        {"AttacheAVG", form->AttacheAVG()},
    };
    for (const auto& [name, component] : references) {
        ASSERT_NE(component, nullptr) << name;
        // Catches two references bound to each other's components, which the null check above
        // would let through.
        EXPECT_EQ(component->Name(), name);
        // Owner and parent are separate relations: Pale1 sits under Rotor in the scene tree, yet
        // the form owns it. That is why the other tests can find an object at any depth with
        // form->FindComponent.
        EXPECT_EQ(component->Owner(), form) << name;
    }
    // A reference does not outlive its component.
    form->Pale1()->Free();
    // The accessor has to be called again here; the pointer to Pale1 in the table above now
    // dangles and must not be used after the Free.
    EXPECT_EQ(form->Pale1(), nullptr);
}

// The tree under each object, in stored order.
TEST_F(AppDescription, SceneTreeInStoredOrder) {
    TGLScene* scene = form->GLScene1();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->ObjectsSorting(), osRenderBlendedLast);
    EXPECT_EQ(scene->VisibilityCulling(), vcNone);

    // One expected object: index is its place among its parent's children, counted from 0, and
    // children counts direct children only, so DummyCube1 has 7 although more objects lie below
    // it.
    struct TNode {
        const char* name;
        const char* className;
        const char* parent;  // "ObjectRoot" and "CameraRoot" are the scene's roots
        int index;
        int children;
    };
    // Rows are looked up by name, so their order here proves nothing; the stored order is pinned
    // by index. Patin1 and Patin2 are not alike in this: Pointe1 comes first under its parent (0),
    // Pointe2 last (2).
    const TNode tree[] = {
        {"DummyCube1", "TDummyCube", "ObjectRoot", 0, 7},
        {"Sphere1", "TSphere", "DummyCube1", 0, 0},
        {"Cylinder1", "TCylinder", "DummyCube1", 1, 0},
        {"Cone1", "TCone", "DummyCube1", 2, 0},
        {"Rotor", "TCube", "DummyCube1", 3, 2},
        {"Pale1", "TCube", "Rotor", 0, 0},
        {"Pale2", "TCube", "Rotor", 1, 0},
        {"Patin1", "TCylinder", "DummyCube1", 4, 3},
        {"Pointe1", "TCylinder", "Patin1", 0, 0},
        {"AttacheAVG", "TCylinder", "Patin1", 1, 0},
        {"AttacheARG", "TCylinder", "Patin1", 2, 0},
        {"Patin2", "TCylinder", "DummyCube1", 5, 3},
        {"AttacheAVD", "TCylinder", "Patin2", 0, 0},
        {"AttacheARD", "TCylinder", "Patin2", 1, 0},
        {"Pointe2", "TCylinder", "Patin2", 2, 0},
        {"Rotor2", "TCube", "DummyCube1", 6, 2},
        {"Pale12", "TCube", "Rotor2", 0, 0},
        {"Pale22", "TCube", "Rotor2", 1, 0},
        {"GLLightSource1", "TGLLightSource", "ObjectRoot", 1, 0},
        {"GLCamera1", "TGLCamera", "CameraRoot", 0, 0},
    };
    // The roots have no row of their own, so their counts are checked here. With them the child
    // counts add up to the table's 20 rows (2 + 1 + 7 + 2 + 3 + 3 + 2), so an extra object
    // anywhere in the tree makes some count fail.
    EXPECT_EQ(scene->ObjectRoot()->ChildCount(), 2);
    EXPECT_EQ(scene->CameraRoot()->ChildCount(), 1);
    for (const TNode& n : tree) {
        SCOPED_TRACE(n.name);
        // The cast gives null both for a missing name and for a component that is no scene object.
        // The ASSERT then leaves the whole test, so later rows go unchecked.
        auto* object = dynamic_cast<TGLBaseSceneObject*>(form->FindComponent(n.name));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->ClassName(), n.className);
        // The two root names are only markers in the table, mapped to the scene's own roots. Any
        // other name is looked up in the form; a misspelt one gives null and fails the comparison
        // below.
        const TGLBaseSceneObject* parent =
            std::string(n.parent) == "ObjectRoot"   ? scene->ObjectRoot()
            : std::string(n.parent) == "CameraRoot" ? scene->CameraRoot()
                                                    : dynamic_cast<TGLBaseSceneObject*>(form->FindComponent(n.parent));
        EXPECT_EQ(object->Parent(), parent);
        EXPECT_EQ(object->IndexInParent(), n.index);
        EXPECT_EQ(object->ChildCount(), n.children);
        EXPECT_EQ(object->Scene(), scene);
    }
}

// Position, direction and up of every object, stored or default.
TEST_F(AppDescription, VectorsOfEveryObject) {
    // Points have w = 1 and directions w = 0. The comparison covers w, so mixing the two up fails
    // a row.
    constexpr TVec4f o{0, 0, 0, 1}, z{0, 0, 1, 0}, y{0, 1, 0, 0};
    // The default axes after a quarter turn about X: direction along +Y, up along -Z. The
    // -4.371139e-08 is what the cosine of 90 degrees comes to in single precision; it is part of
    // the stored value and can't be tidied to 0.
    constexpr TVec4f tubeDir{0, 1, -4.371139e-08f, 0}, tubeUp{0, -4.371139e-08f, -1, 0};
    // Up tilted by 15 degrees about the blade's own direction: sin 15 = 0.2588 and cos 15 =
    // 0.9659. Pale2 has the same tilt, but its direction is +X, so the two blades cross at right
    // angles.
    constexpr TVec4f pale1Up{-0.25881907f, 0.9659258f, 0, 0};
    constexpr TVec4f pale2Dir{1, -5.4741553e-16f, -3.5689144e-08f, 0};
    constexpr TVec4f pale2Up{9.23703e-09f, 0.9659258f, 0.258819f, 0};
    constexpr TVec4f bladePos{0, 0.05f, 0, 1};
    constexpr TVec4f strutDir{-0.86602545f, -3.7855173e-08f, 0.49999997f, 0};
    constexpr TVec4f strutUp{-0.49999997f, -2.1855694e-08f, -0.86602545f, 0};
    constexpr TVec4f frontStrut{0.051f, 0.3f, 0.1f, 1}, rearStrut{0.051f, -0.1f, 0.1f, 1};
    struct TRow {
        const char* name;
        TVec4f position, direction, up;
    };
    // Positions are relative to the parent, which is why both rotors' blades can share bladePos.
    // Rotor2's up is -X where Rotor's is +Y, so the two hubs turn about perpendicular axes. Cone1
    // is tipped by 5 degrees (cos 5 = 0.9961947, sin 5 = 0.0871557).
    const TRow rows[] = {
        {"DummyCube1", {3, 3, 3, 1}, z, y},
        {"Sphere1", {0, 0, -0.25f, 1}, z, y},
        {"Cylinder1", o, tubeDir, tubeUp},
        {"Cone1", {0, 0.092f, 1.25f, 1}, {0, -0.9961947f, 0.087155715f, 0}, {0, 0.087155715f, 0.9961947f, 0}},
        {"Rotor", {0, 0.4f, 0.1f, 1}, z, y},
        {"Pale1", bladePos, z, pale1Up},
        {"Pale2", bladePos, pale2Dir, pale2Up},
        {"Patin1", {-0.3f, -0.4f, 0, 1}, tubeDir, tubeUp},
        {"Pointe1", {0, 0.54f, 0.035f, 1}, {0, -0.70710677f, 0.70710677f, 0}, {0, 0.70710677f, 0.70710677f, 0}},
        {"AttacheAVG", frontStrut, strutDir, strutUp},
        {"AttacheARG", rearStrut, strutDir, strutUp},
        {"Patin2", {0.3f, -0.4f, 0, 1}, {-0.8660254f, 0.49999997f, -1.2904783e-08f, 0},
         {5.5867027e-16f, -2.5809573e-08f, -1, 0}},
        {"AttacheAVD", frontStrut, strutDir, strutUp},
        {"AttacheARD", rearStrut, strutDir, strutUp},
        {"Pointe2", {0.04f, 0.53f, 0.015f, 1}, {-0.35263267f, 0.033396542f, 0.9351657f, 0},
         {0.6745459f, 0.7017194f, 0.22929835f, 0}},
        {"Rotor2", {-0.06f, 0.15f, 2, 1}, z, {-1, -4.371139e-08f, 0, 0}},
        {"Pale12", bladePos, z, pale1Up},
        {"Pale22", bladePos, pale2Dir, pale2Up},
        {"GLLightSource1", o, z, y},
        {"GLCamera1", {0.5f, 4, 0.5f, 1}, {0, 0, -1, 0}, y},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        auto* object = dynamic_cast<TGLBaseSceneObject*>(form->FindComponent(r.name));
        ASSERT_NE(object, nullptr);
        EXPECT_PRED2(SameBits, object->Position()->AsVec4(), r.position) << Show(object->Position()->AsVec4());
        EXPECT_PRED2(SameBits, object->Direction()->AsVec4(), r.direction) << Show(object->Direction()->AsVec4());
        EXPECT_PRED2(SameBits, object->Up()->AsVec4(), r.up) << Show(object->Up()->AsVec4());
        EXPECT_PRED2(SameBits, object->Scale()->AsVec4(), (TVec4f{1, 1, 1, 0}));
        // The angle is published as not stored, so the orientation comes from direction and up
        // alone. Even objects with turned vectors, such as Pale2, start with an angle of 0.
        EXPECT_EQ(object->TurnAngle(), 0.0f);
        EXPECT_TRUE(object->Visible());
        EXPECT_EQ(object->ObjectsSorting(), osInherited);
        EXPECT_EQ(object->VisibilityCulling(), vcInherited);
    }
}

TEST_F(AppDescription, MaterialsOfEverySolid) {
    constexpr TVec4f grey{0.8f, 0.8f, 0.8f, 1}, black{0, 0, 0, 1};
    constexpr TVec4f glass{0.8f, 0.8f, 0.8f, 0.806f};
    // Red, green and blue are 26, 36 and 91 in 255ths; the alpha 0.611 is a plain decimal.
    // Cylinder1 differs slightly from this glass: its red is 20/255 and its diffuse alpha 0.81,
    // not 0.806.
    constexpr TVec4f glassGlow{0.101960786f, 0.14117648f, 0.35686275f, 0.611f};
    constexpr TVec4f red{0.627451f, 0, 0, 1};
    struct TRow {
        const char* name;
        TVec4f diffuse, emission;
        TBlendingMode blending;
    };
    // The 17 objects with a material, which is the tree's 20 without the dummy cube, the light and
    // the camera. The three transparent ones are those that the scene's osRenderBlendedLast
    // sorting concerns.
    const TRow rows[] = {
        {"Sphere1", glass, glassGlow, bmTransparency},
        {"Cylinder1", {0.8f, 0.8f, 0.8f, 0.81f}, {0.078431375f, 0.14117648f, 0.35686275f, 0.611f},
         bmTransparency},
        {"Cone1", glass, glassGlow, bmTransparency},
        {"Rotor", grey, black, bmOpaque},
        {"Pale1", grey, red, bmOpaque},
        {"Pale2", grey, red, bmOpaque},
        {"Rotor2", grey, black, bmOpaque},
        {"Pale12", grey, red, bmOpaque},
        {"Pale22", grey, red, bmOpaque},
        {"Patin1", grey, black, bmOpaque},
        {"Pointe1", grey, black, bmOpaque},
        {"AttacheAVG", grey, black, bmOpaque},
        {"AttacheARG", grey, black, bmOpaque},
        {"Patin2", grey, black, bmOpaque},
        {"AttacheAVD", grey, black, bmOpaque},
        {"AttacheARD", grey, black, bmOpaque},
        {"Pointe2", grey, black, bmOpaque},
    };
    // The glass is the colours of the table in 255ths.
    EXPECT_EQ(glassGlow.x, 26.0f / 255.0f);
    // Checks the table itself, not the program: the decimal written above and the quotient must
    // round to the same float.
    EXPECT_EQ(red.x, 160.0f / 255.0f);
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Cast to TGLSceneObject rather than the base class used in the other tables, because the
        // material is reached through it.
        auto* object = dynamic_cast<TGLSceneObject*>(form->FindComponent(r.name));
        ASSERT_NE(object, nullptr);
        const TGLMaterial* material = object->Material();
        const TGLFaceProperties* front = material->FrontProperties();
        EXPECT_PRED2(SameBits, front->Diffuse()->ColorValue(), r.diffuse) << Show(front->Diffuse()->ColorValue());
        EXPECT_PRED2(SameBits, front->Emission()->ColorValue(), r.emission) << Show(front->Emission()->ColorValue());
        EXPECT_PRED2(SameBits, front->Ambient()->ColorValue(), (TVec4f{0.2f, 0.2f, 0.2f, 1}));
        EXPECT_PRED2(SameBits, front->Specular()->ColorValue(), (TVec4f{0, 0, 0, 1}));
        EXPECT_EQ(front->Shininess(), 0);
        EXPECT_EQ(material->BlendingMode(), r.blending);
    }
}

TEST_F(AppDescription, ShapesLightAndCamera) {
    auto find = [&](const char* name) { return form->FindComponent(name); };

    auto* dummy = CheckedCast<TDummyCube>(find("DummyCube1"));
    EXPECT_EQ(dummy->CubeSize(), 1.0f);
    EXPECT_FALSE(dummy->VisibleAtRunTime()) << "draws nothing at run time";

    struct TBox {
        const char* name;
        float width, height, depth;
    };
    // Depth runs along an object's own direction and is the long side of a blade: 2.5 on the main
    // rotor, 0.5 on Rotor2. Exact comparison works because both sides are the float nearest to the
    // same decimal.
    for (const TBox& b : {TBox{"Rotor", 0.05f, 0.2f, 0.05f}, TBox{"Pale1", 0.05f, 0.01f, 2.5f},
                          TBox{"Pale2", 0.05f, 0.01f, 2.5f}, TBox{"Rotor2", 0.05f, 0.2f, 0.05f},
                          TBox{"Pale12", 0.05f, 0.01f, 0.5f}, TBox{"Pale22", 0.05f, 0.01f, 0.5f}}) {
        SCOPED_TRACE(b.name);
        auto* cube = CheckedCast<TCube>(find(b.name));
        EXPECT_EQ((std::array{cube->CubeWidth(), cube->CubeHeight(), cube->CubeDepth()}),
                  (std::array{b.width, b.height, b.depth}));
        EXPECT_EQ(cube->Parts(), kAllCubeParts);
        EXPECT_EQ(cube->NormalDirection(), ndOutside);
    }

    auto* sphere = CheckedCast<TSphere>(find("Sphere1"));
    EXPECT_EQ(sphere->Radius(), 0.3f);
    EXPECT_EQ(sphere->Slices(), 32);
    EXPECT_EQ(sphere->Stacks(), 16);

    struct TTube {
        const char* name;
        float bottom, top, height;
        TCylinderParts parts;
    };
    const TCylinderParts whole{cySides, cyBottom, cyTop};
    // Bottom and top radius are equal in each row, so these are plain tubes. Cylinder1 alone has
    // no end caps.
    const TTube tubes[] = {
        {"Cylinder1", 0.3f, 0.3f, 0.5f, TCylinderParts{cySides}},
        {"Patin1", 0.01f, 0.01f, 1.0f, whole},      {"Pointe1", 0.01f, 0.01f, 0.1f, whole},
        {"AttacheAVG", 0.01f, 0.01f, 0.23f, whole}, {"AttacheARG", 0.01f, 0.01f, 0.23f, whole},
        {"Patin2", 0.01f, 0.01f, 1.0f, whole},      {"AttacheAVD", 0.01f, 0.01f, 0.23f, whole},
        {"AttacheARD", 0.01f, 0.01f, 0.23f, whole}, {"Pointe2", 0.01f, 0.01f, 0.1f, whole},
    };
    for (const TTube& t : tubes) {
        SCOPED_TRACE(t.name);
        auto* tube = CheckedCast<TCylinder>(find(t.name));
        EXPECT_EQ(tube->BottomRadius(), t.bottom);
        EXPECT_EQ(tube->TopRadius(), t.top);
        EXPECT_EQ(tube->Height(), t.height);
        EXPECT_EQ(tube->Slices(), 32);
        EXPECT_EQ(tube->Stacks(), 4);
        EXPECT_EQ(tube->Loops(), 1);
        EXPECT_EQ(tube->Parts(), t.parts);
        // A centred tube reaches half its height to each side of its position: Patin1, 1.0 high,
        // ends at 0.5, just short of Pointe1's position at 0.54 along it.
        EXPECT_EQ(tube->Alignment(), caCenter);
    }

    auto* cone = CheckedCast<TCone>(find("Cone1"));
    EXPECT_EQ(cone->BottomRadius(), 0.3f);
    EXPECT_EQ(cone->Height(), 2.1f);
    EXPECT_EQ(cone->Slices(), 32);
    EXPECT_EQ(cone->Stacks(), 4);
    EXPECT_EQ(cone->Parts(), TConeParts{coSides});

    auto* light = CheckedCast<TGLLightSource>(find("GLLightSource1"));
    EXPECT_EQ(light->ConstAttenuation(), 1.0f);
    // In OpenGL a cutoff of 180 means no cone at all: the light shines in every direction,
    // although its style is lsSpot.
    EXPECT_EQ(light->SpotCutOff(), 180.0f);
    EXPECT_TRUE(light->Shining());
    EXPECT_EQ(light->LightStyle(), lsSpot);

    auto* camera = CheckedCast<TGLCamera>(find("GLCamera1"));
    EXPECT_EQ(camera->DepthOfView(), 100.0f);
    EXPECT_EQ(camera->FocalLength(), 100.0f);
    // The target is stored as a name and must resolve to the object itself, though the camera
    // hangs under the other root. DummyCube1 is the parent of the whole model, so the camera aims
    // at the rotorcraft.
    EXPECT_EQ(camera->TargetObject(), dummy);
    EXPECT_EQ(camera->CameraStyle(), csPerspective);
    EXPECT_EQ(camera->SceneScale(), 1.0f);
}

// The rotor hubs turn about their own up vector and stay where they are; the blades go with them.
TEST_F(AppDescription, TurningARotorKeepsItsHubInPlaceAndTurnsItsBlades) {
    TCube* rotor = form->Rotor();
    TCube* blade = form->Pale1();
    // Both values are copied before the turn; read afterwards, they would be compared with
    // themselves.
    const TVec4f hub = rotor->WorldPosition();
    const TVec4f bladeDirection = blade->WorldDirection();
    rotor->SetTurnAngle(90);
    const TVec4f hubAfter = rotor->WorldPosition();
    // A small tolerance is used here, unlike in the tables, because world positions are computed
    // through the parents' transformations and may pick up rounding.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(hubAfter[i], hub[i], 1e-6f);
    // The main rotor's up is the scene's +Y: a quarter turn takes the blade along Z to along X.
    const TVec4f turned = blade->WorldDirection();
    // Magnitudes are compared, so either sense of rotation passes. The blade starts along (0, 0,
    // 1); after 90 degrees x must be about 1 or -1 and z about 0.
    EXPECT_NEAR(std::fabs(turned.x), std::fabs(bladeDirection.z), 1e-5f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
}

}  // namespace
}  // namespace tovaro

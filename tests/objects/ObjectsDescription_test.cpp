// Every primitive class through a stored description: a scene holding each class with settings
// away from its defaults is written, read back into a new form and written again. The copy must
// publish the same values (compared property by property, sub-objects and collections included)
// and write the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <tovaro/component/Collection.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Properties.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/objects/ArrowLine.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Disk.h>
#include <tovaro/objects/Dodecahedron.h>
#include <tovaro/objects/Frustrum.h>
#include <tovaro/objects/Lines.h>
#include <tovaro/objects/ObjectClasses.h>
#include <tovaro/objects/Plane.h>
#include <tovaro/objects/Polygon.h>
#include <tovaro/objects/Sphere.h>
#include <tovaro/objects/Teapot.h>
#include <tovaro/objects/Torus.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {
namespace {

// Declared ahead because the comparison recurses both ways: a sub-object or collection item met by
// ExpectSameValue goes back through ExpectSamePublished.
void ExpectSamePublished(const TPersistent& a, const TPersistent& b, const std::string& path);

// Picks the comparison by the property's kind and extends the path at each step, so a failure deep
// inside prints its full route. A failed ASSERT returns from this helper alone; the caller goes on
// with its next property, so one run can show several differences.
void ExpectSameValue(const TPropertyInfo& p, const TPersistent& a, const TPersistent& b, const std::string& path) {
    const std::string where = path + "." + p.Name();
    switch (p.Kind()) {
        case pkObject: {
            const TPersistent* x = p.GetObject(a);
            const TPersistent* y = p.GetObject(b);
            // Once both are known to be present or both absent, testing x alone is enough before
            // the two pointers are followed.
            ASSERT_EQ(x == nullptr, y == nullptr) << where;
            if (x) ExpectSamePublished(*x, *y, where);
            break;
        }
        case pkCollection: {
            auto* x = dynamic_cast<const TCollection*>(p.GetObject(a));
            auto* y = dynamic_cast<const TCollection*>(p.GetObject(b));
            ASSERT_TRUE(x && y) << where;
            // The loop below runs to x's count but indexes y as well, so unequal counts must stop
            // here.
            ASSERT_EQ(x->Count(), y->Count()) << where;
            for (int i = 0; i < x->Count(); ++i)
                ExpectSamePublished(*x->Items(i), *y->Items(i), where + "[" + std::to_string(i) + "]");
            break;
        }
        case pkComponent: break;  // references are checked by the tests that set them
        default: EXPECT_TRUE(SamePropertyValue(p.Get(a), p.Get(b))) << where; break;
    }
}

// The property list is taken from a and applied to b, which needs both to be of the same class;
// hence the class check comes first and ends the comparison if it fails.
void ExpectSamePublished(const TPersistent& a, const TPersistent& b, const std::string& path) {
    ASSERT_EQ(&a.ClassType(), &b.ClassType()) << path;
    for (const TPropertyInfo* p : PublishedProperties(a)) ExpectSameValue(*p, a, b, path);
}

// Walks both trees in step, pairing children by position rather than by name. The comparison
// starts with the children: the properties of the two objects passed in are not looked at.
void ExpectSameTree(TGLBaseSceneObject* a, TGLBaseSceneObject* b, const std::string& path) {
    ASSERT_EQ(a->ChildCount(), b->ChildCount()) << path;
    for (int i = 0; i < a->ChildCount(); ++i) {
        const std::string where = path + "/" + a->ChildAt(i)->Name();
        ExpectSamePublished(*a->ChildAt(i), *b->ChildAt(i), where);
        ExpectSameTree(a->ChildAt(i), b->ChildAt(i), where);
    }
}

// One object of each class with settings away from its defaults, under a dummy cube.
using TObjectMaker = std::function<void(TComponent& form, TGLBaseSceneObject* parent)>;

// The form passed to the constructor owns the object, so the returned pointer is borrowed and must
// not be deleted by the caller. The name goes into the written text and is what FindComponent
// looks up after reading.
template <class T>
T* Make(TComponent& form, TGLBaseSceneObject* parent, const char* name) {
    auto* object = new T(&form);
    object->SetName(name);
    parent->AppendChild(object);
    return object;
}

// A class that joins ObjectClasses() needs an entry here: the round-trip test looks for each
// registered class name in the text. The dummy cube has no entry because that test makes it
// itself, as the parent of the others.
std::vector<TObjectMaker> Makers() {
    return {
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TCube>(f, p, "Blade");
            // Three different sizes, so that a mix-up of axes in storing them would show; equal
            // ones would hide it.
            o->SetCubeWidth(0.05f);
            o->SetCubeHeight(0.01f);
            o->SetCubeDepth(2.5f);
            o->SetParts(TCubeParts{cpTop, cpBottom});
            o->SetNormalDirection(ndInside);
            o->Material()->FrontProperties()->Emission()->SetColorValue({0.627451f, 0, 0, 1});
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TSphere>(f, p, "Ball");
            o->SetRadius(0.3f);
            o->SetSlices(32);
            o->SetStacks(7);
            // These angles respect the limits that the read-error test below relies on: top at
            // most 90, stop at most a full turn, start not beyond stop. Values outside them would
            // be refused when the text is read back.
            o->SetTop(60);
            o->SetBottom(-30);
            o->SetStart(10);
            o->SetStop(300);
            o->SetTopCap(ctCenter);
            o->SetBottomCap(ctFlat);
            o->SetNormals(nsNone);
            o->Material()->SetBlendingMode(bmTransparency);
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TCylinder>(f, p, "Tube");
            o->SetBottomRadius(0.01f);
            o->SetTopRadius(0.02f);
            o->SetHeight(0.23f);
            o->SetSlices(32);
            o->SetStacks(2);
            o->SetLoops(3);
            o->SetParts(TCylinderParts{cySides});
            o->SetAlignment(caBottom);
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TCone>(f, p, "Boom");
            o->SetBottomRadius(0.3f);
            o->SetHeight(2.1f);
            o->SetParts(TConeParts{coSides});
            o->SetNormalDirection(ndInside);
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TFrustrum>(f, p, "Pyramid");
            o->SetApexHeight(3);
            o->SetHeight(1.5f);
            o->SetBaseWidth(2);
            o->SetBaseDepth(0.75f);
            o->SetParts(TFrustrumParts{fpFront, fpTop});
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TTorus>(f, p, "Ring");
            o->SetRings(40);
            o->SetSides(3);
            o->SetMajorRadius(2);
            // Zero has to be stored like any other value. A default torus has some thickness, so
            // if the writer left the zero out, the copy would come back with a different radius.
            o->SetMinorRadius(0);
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TTeapot>(f, p, "Teapot1");
            o->Scale()->SetVectorXYZ(2, 2, 2);
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TDodecahedron>(f, p, "Dodecahedron1");
            o->Material()->FrontProperties()->Diffuse()->SetColorValue({1, 0.5f, 0, 1});
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TDisk>(f, p, "Disk1");
            o->SetStartAngle(45);
            o->SetSweepAngle(90);
            o->SetOuterRadius(2);
            o->SetInnerRadius(0.5f);
            o->SetSlices(5);
            o->SetLoops(1);
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TPlane>(f, p, "Floor");
            o->SetXOffset(0.5f);
            o->SetYOffset(-0.25f);
            o->SetWidth(10);
            o->SetHeight(0);
            o->SetXTiles(4);
            o->SetYTiles(3);
            o->SetStyle(TPlaneStyles{psTileTexture});
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TSprite>(f, p, "Flare");
            o->SetWidth(0);
            o->SetHeight(3);
            o->SetRotation(30);
            o->SetAlphaChannel(0.5f);
            o->SetNoZWrite(true);
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TLines>(f, p, "Path");
            o->NodeColor()->SetColorValue({1, 0, 0, 1});
            o->AddNode(0, 0, 0);
            // The first and third nodes keep the lines' red, while this one gets its own green
            // through the node that AddNode returns. The checks after reading depend on these
            // positions, on y = -2 and on the name Path.
            o->AddNode(1, -2, 0.5f)->Color()->SetColorValue({0, 1, 0, 1});
            o->AddNode(-3, 0, 0);
            o->SetNodesAspect(lnaCube);
            o->SetDivision(4);
            o->SetSplineMode(lsmCubicSpline);
            o->SetOptions(TLinesOptions{loUseNodeColorForLines});
            o->SetNodeSize(0.5f);
            o->LineColor()->SetColorValue({0, 0, 0, 0.5f});
            o->SetLinePattern(0x0F0F);
            o->SetLineWidth(2);
            o->SetAntiAliased(true);
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TAnnulus>(f, p, "Washer");
            o->SetParts(TAnnulusParts{anTop, anBottom});
            // Four unequal radii, each inner one below the outer one at the same end (0.1 under
            // 0.7 at the bottom, 0.2 under 0.6 at the top), so exchanging ends or inner and outer
            // would show.
            o->SetBottomInnerRadius(0.1f);
            o->SetTopInnerRadius(0.2f);
            o->SetTopRadius(0.6f);
            o->SetBottomRadius(0.7f);
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TArrowLine>(f, p, "Arrow");
            o->SetParts(TArrowLineParts{alLine, alBottomArrow});
            o->SetTopRadius(0.05f);
            o->SetTopArrowHeadHeight(0.25f);
            o->SetTopArrowHeadRadius(0.15f);
            o->SetBottomArrowHeadHeight(0.3f);
            o->SetBottomArrowHeadRadius(0.35f);
            o->SetHeadStackingStyle(ahssCentered);
        },
        [](TComponent& f, TGLBaseSceneObject* p) {
            auto* o = Make<TPolygon>(f, p, "Sail");
            o->AddNode(0, 0, 0);
            o->AddNode(2, 0, 0);
            o->AddNode(0, 3, 0);
            o->SetParts(TPolygonParts{ppTop});
            o->SetDivision(3);
            o->SetSplineMode(lsmCubicSpline);
        },
    };
}

// Both comparisons are needed. A property that the writer forgets would give the same bytes twice
// and shows only when values are compared, while component references are skipped by the value
// comparison and left to the bytes.
TEST(ObjectsDescription, EveryClassReadsBackEqualAndWritesTheSameBytes) {
    TComponent form;
    form.SetName("Form1");
    auto* scene = new TGLScene(&form);
    scene->SetName("GLScene1");
    auto* root = Make<TDummyCube>(form, scene->ObjectRoot(), "DummyCube1");
    root->SetCubeSize(2.5f);
    root->SetVisibleAtRunTime(true);
    root->EdgeColor()->SetColorValue({0, 1, 0, 1});
    for (const TObjectMaker& make : Makers()) make(form, root);
    const std::string text = WriteDescription(form);
    // Every primitive class is in the test.
    for (const TClassInfo* info : ObjectClasses())
        EXPECT_NE(text.find(": " + info->Name() + "\n"), std::string::npos) << info->Name();

    // The copy starts without a name. Form1 has to come from the text too, or the second writing
    // would differ from the first in its opening line.
    TComponent copy;
    ReadDescription(text, copy);
    auto* scene2 = dynamic_cast<TGLScene*>(copy.FindComponent("GLScene1"));
    ASSERT_NE(scene2, nullptr);
    ExpectSameTree(scene->ObjectRoot(), scene2->ObjectRoot(), "");
    EXPECT_EQ(WriteDescription(copy), text);

    // Node colours: the node left in the lines' colour comes back in it, the green one green.
    auto* path = dynamic_cast<TLines*>(copy.FindComponent("Path"));
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->Nodes()->Count(), 3);
    EXPECT_TRUE(Vec4Equal(path->Nodes()->LinesNodeAt(0)->Color()->ColorValue(), TVec4f{1, 0, 0, 1}));
    EXPECT_TRUE(Vec4Equal(path->Nodes()->LinesNodeAt(1)->Color()->ColorValue(), TVec4f{0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(path->Nodes()->NodeAt(1)->Y(), -2);
    // And the colour read is the one the next change of NodeColor compares with.
    path->NodeColor()->SetColorValue(ColorWhite);
    // After reading, NodeColor is red. Node 2 is red as well, so it follows the change to white;
    // node 1 is green, differs from the old NodeColor and stays. Had the reader left some other
    // colour to compare with, node 2 would not match it and would remain red.
    EXPECT_TRUE(Vec4Equal(path->Nodes()->LinesNodeAt(2)->Color()->ColorValue(), ColorWhite));
    EXPECT_TRUE(Vec4Equal(path->Nodes()->LinesNodeAt(1)->Color()->ColorValue(), TVec4f{0, 1, 0, 1}));
}

// Looks at the text itself, because a default written needlessly would still read back equal and
// pass the round trip.
TEST(ObjectsDescription, DefaultsStayOutOfTheTextAndSizesKeepTheirBinaryForms) {
    TComponent form;
    form.SetName("Form1");
    auto* scene = new TGLScene(&form);
    scene->SetName("GLScene1");
    auto* root = Make<TDummyCube>(form, scene->ObjectRoot(), "DummyCube1");
    Make<TCube>(form, root, "Unit");
    auto* hub = Make<TCube>(form, root, "Rotor");
    hub->SetCubeWidth(0.05f);
    hub->SetCubeHeight(0.2f);
    hub->SetCubeDepth(0.05f);
    Make<TSphere>(form, root, "Sphere1");
    Make<TCylinder>(form, root, "Cylinder1");
    const std::string text = WriteDescription(form);
    // Searches the text of the whole form, so a name expected to be absent must be missing from
    // each object, while one expected to be present may belong to any of them.
    auto has = [&](const std::string& s) { return text.find(s) != std::string::npos; };
    // The rotorcraft's hub: 0.05, 0.2, 0.05.
    EXPECT_TRUE(has("CubeSize = {CDCC4C3DCDCC4C3ECDCC4C3D}")) << text;
    const auto unit = text.find("object Unit: TCube");
    ASSERT_NE(unit, std::string::npos);
    // The first CubeSize after Unit's heading must be the hub's binary one. Had Unit stored a
    // size, the left-hand search would stop there, ahead of the hub's. This needs Unit to be made
    // before Rotor; the dummy cube's own CubeSize does not interfere, as it stands before its
    // child Unit.
    EXPECT_EQ(text.find("CubeSize", unit), text.find("CubeSize = {CDCC")) << "a unit cube stores no size";
    EXPECT_TRUE(has("CubeSize = 1")) << "a dummy cube's size is a plain number, always stored";
    EXPECT_TRUE(has("Radius = 0.5")) << "the sphere's radius has no default";
    // CubeWidth, CubeHeight and CubeDepth are absent although the hub changes them, since they go
    // out packed together as CubeSize. The remaining names are absent because the objects leave
    // those properties at their defaults.
    for (const char* absent : {"CubeWidth", "CubeHeight", "CubeDepth", "Parts", "NormalDirection", "Slices",
                               "Stacks", "Alignment", "VisibleAtRunTime", "Normals", "TopCap", "Loops"})
        EXPECT_FALSE(has(absent)) << absent << "\n" << text;
}

// Starts from handwritten text and checks known values, which catches a mistake made alike in
// writing and reading; the round trip would not notice one.
TEST(ObjectsDescription, TheRotorcraftsStoredFormsReadIntoThePrimitives) {
    const char* text =
        "object Form1: TComponent\n"
        "  object GLScene1: TGLScene\n"
        "    object DummyCube1: TDummyCube\n"
        "      Position.Coordinates = {0000404000004040000040400000803F}\n"
        "      CubeSize = 1\n"
        "      object Cylinder1: TCylinder\n"
        "        BottomRadius = 0.3\n"
        "        Height = 0.5\n"
        "        Slices = 32\n"
        "        TopRadius = 0.3\n"
        "        Parts = [cySides]\n"
        "      end\n"
        "      object Cone1: TCone\n"
        "        BottomRadius = 0.3\n"
        "        Height = 2.1\n"
        "        Slices = 32\n"
        "        Parts = [coSides]\n"
        "      end\n"
        "      object Rotor: TCube\n"
        "        CubeSize = {CDCC4C3DCDCC4C3ECDCC4C3D}\n"
        "        object Pale1: TCube\n"
        "          Material.FrontProperties.Emission.Color = {A1A0203F00000000000000000000803F}\n"
        "          CubeSize = {CDCC4C3D0AD7233C00002040}\n"
        "        end\n"
        "      end\n"
        "    end\n"
        "  end\n"
        "end\n";
    TComponent form;
    ReadDescription(text, form);
    auto* cylinder = dynamic_cast<TCylinder*>(form.FindComponent("Cylinder1"));
    ASSERT_NE(cylinder, nullptr);
    EXPECT_EQ(cylinder->Parts(), TCylinderParts{cySides});
    EXPECT_FLOAT_EQ(cylinder->TopRadius(), 0.3f);
    EXPECT_EQ(cylinder->Slices(), 32);
    // The text has no Stacks line for the cylinder, so 4 is what the constructor set and the
    // reader left alone.
    EXPECT_EQ(cylinder->Stacks(), 4);
    auto* cone = dynamic_cast<TCone*>(form.FindComponent("Cone1"));
    ASSERT_NE(cone, nullptr);
    EXPECT_FLOAT_EQ(cone->Height(), 2.1f);
    EXPECT_EQ(cone->Parts(), TConeParts{coSides});
    auto* blade = dynamic_cast<TCube*>(form.FindComponent("Pale1"));
    ASSERT_NE(blade, nullptr);
    // Depth is the last of the three numbers packed in CubeSize, so a wrong unpacking order shows
    // here.
    EXPECT_FLOAT_EQ(blade->CubeDepth(), 2.5f);
    // 160 / 255 is about 0.627451, the value the Blade entry in Makers sets; the tolerance allows
    // for single precision.
    EXPECT_NEAR(blade->Material()->FrontProperties()->Emission()->Red(), 160.0f / 255, 1e-6);
    // Nesting in the text becomes the parent link: Pale1 stands inside Rotor's block, yet both are
    // found by name through the form.
    EXPECT_EQ(blade->Parent(), form.FindComponent("Rotor"));
    EXPECT_FLOAT_EQ(dynamic_cast<TCube*>(form.FindComponent("Rotor"))->CubeHeight(), 0.2f);
}

// Stored materials write their back face even when it holds only the defaults; such a face is
// let go after reading (an equal one is made on demand), one that differs anywhere is kept, and a
// face that code made before the read is never taken away.
TEST(ObjectsDescription, AReadBackFaceOfDefaultsIsLetGoAndAnyOtherKept) {
    // The four colour lines of a default face. The cases below append to them, and where a
    // property then appears twice, as Specular does, the later line takes effect.
    const std::string defaults =
        "Material.BackProperties.Ambient.Color = {CDCC4C3ECDCC4C3ECDCC4C3E0000803F}\n"
        "Material.BackProperties.Diffuse.Color = {CDCC4C3FCDCC4C3FCDCC4C3F0000803F}\n"
        "Material.BackProperties.Emission.Color = {0000000000000000000000000000803F}\n"
        "Material.BackProperties.Specular.Color = {0000000000000000000000000000803F}\n";
    struct Case {
        const char* what;
        std::string lines;
        bool kept;
    };
    // Negative zero equals zero in ordinary float comparison, yet its face must be kept: the check
    // for defaults has to tell the two apart, or the sign would be lost when the text is written
    // again.
    const Case cases[] = {
        {"defaults only", defaults, false},
        {"a different colour", defaults + "Material.BackProperties.Specular.Color = {0000803F000000000000000000000000}\n", true},
        {"a negative zero", defaults + "Material.BackProperties.Emission.Color = {0000008000000000000000000000803F}\n", true},
        {"shininess", defaults + "Material.BackProperties.Shininess = 12\n", true},
        {"polygon mode", defaults + "Material.BackProperties.PolygonMode = pmLines\n", true},
    };
    for (const Case& c : cases) {
        const std::string text = "object Form1: TComponent\n  object GLScene1: TGLScene\n    object Cube1: TCube\n" +
                                 c.lines + "    end\n  end\nend\n";
        TComponent form;
        ReadDescription(text, form);
        auto* cube = dynamic_cast<TCube*>(form.FindComponent("Cube1"));
        ASSERT_NE(cube, nullptr) << c.what;
        // Must be asked before the BackProperties() call below, which makes a face when there is
        // none and would turn the answer true in each case.
        EXPECT_EQ(cube->Material()->HasBackProperties(), c.kept) << c.what;
        // Either way the same text comes out again.
        EXPECT_NE(WriteDescription(form).find(c.lines.substr(0, c.lines.find('\n'))), std::string::npos) << c.what;
        // No case changes Ambient, so the same grey is expected from a kept face and from one made
        // by this call.
        EXPECT_TRUE(Vec4Equal(cube->Material()->BackProperties()->Ambient()->ColorValue(), ColorGray20)) << c.what;
    }

    // Read into an object whose back face code already holds: it stays, the same object.
    TComponent form;
    auto* cube = new TCube(&form);
    cube->SetName("Cube1");
    // This call makes the face before the read, and the pointer is held to identify it. The text
    // then brings only defaults, the content for which the reader lets go of a face it made
    // itself.
    TGLFaceProperties* held = cube->Material()->BackProperties();
    ReadDescription("object Cube1: TCube\n" + defaults + "end\n", *cube);
    EXPECT_TRUE(cube->Material()->HasBackProperties());
    EXPECT_EQ(cube->Material()->BackProperties(), held);
}

TEST(ObjectsDescription, BadStoredValuesAreReadErrorsThatLeaveNothingBehind) {
    const char* head = "object Form1: TComponent\n  object GLScene1: TGLScene\n    object A: ";
    const char* tail = "    end\n  end\nend\n";
    // Each body holds one wrong value in an otherwise complete description. In the last sphere the
    // order of lines matters: Stop becomes 10 first, and Start = 20 then lies beyond it.
    const char* bodies[] = {
        "TCube\n      CubeSize = {0000803F0000803F}\n",          // 8 bytes
        "TCube\n      CubeSize = {}\n",                          // none
        "TCube\n      CubeSize = 2\n",                           // not binary
        "TCube\n      Parts = [cpTop, cpNowhere]\n",             // unknown part
        "TSphere\n      Top = 91\n",                             // past the pole
        "TSphere\n      Top = 200\n",                            // past the type
        "TSphere\n      Stop = 400\n",                           // past a full turn
        "TSphere\n      Stop = 10\n      Start = 20\n",          // start beyond stop
        "TCylinder\n      Alignment = caSideways\n",             // unknown alignment
    };
    for (const char* body : bodies) {
        TComponent form;
        EXPECT_THROW(ReadDescription(std::string(head) + body + tail, form), EReadError) << body;
        // The bad value stands inside two open objects, the scene and A. A count of zero therefore
        // shows that nothing built on the way to it stays in the form.
        EXPECT_EQ(form.ComponentCount(), 0) << body;
    }
}

TEST(ObjectsDescription, OutlandishStoredValuesReadBackAndHitTestWithoutFault) {
    // Non-finite and out-of-range values a description may hold: each is read, stored again the
    // same way, and the objects answer sizes and rays without raising. (Node coordinates, like
    // every coordinate, must be finite; the largest singles stand in for them.)
    const char* bodies[] = {
        "    object T: TTorus\n      MajorRadius = NAN\n      MinorRadius = INF\n    end\n"
        "    object T2: TTorus\n      MajorRadius = 0\n      MinorRadius = 0\n      Rings = 0\n    end\n",
        "    object S: TSphere\n      Radius = -INF\n      Slices = -5\n      Stacks = 0\n      Top = -90\n"
        "      Bottom = 90\n    end\n"
        "    object C: TCylinder\n      TopRadius = NAN\n      Height = 0\n      Alignment = caTop\n"
        "      Parts = []\n    end\n",
        "    object F: TFrustrum\n      FrustrumSize = {0000C0FF0000807F000080FF00000000}\n    end\n"
        "    object Q: TCube\n      CubeSize = {0000C0FF0000807F000080FF}\n    end\n"
        "    object P: TPlane\n      Width = NAN\n      Height = -1\n      XTiles = 0\n    end\n"
        "    object D: TDisk\n      InnerRadius = INF\n      OuterRadius = NAN\n    end\n",
        "    object L: TLines\n      Nodes = <\n        item\n          X = 3.4E38\n        end\n        item\n"
        "          Y = -3.4E38\n        end>\n      Division = -3\n      NodeSize = NAN\n    end\n"
        "    object G: TPolygon\n      Nodes = <\n        item\n        end\n        item\n          X = 1\n"
        "        end>\n    end\n"
        "    object R: TDummyCube\n      CubeSize = NAN\n      object K: TSprite\n        AlphaChannel = NAN\n"
        "      end\n    end\n",
    };
    for (const char* body : bodies) {
        const std::string text =
            std::string("object Form1: TComponent\n  object GLScene1: TGLScene\n") + body + "  end\nend\n";
        TComponent form;
        ASSERT_NO_THROW(ReadDescription(text, form)) << body;
        const std::string written = WriteDescription(form);
        TComponent again;
        ReadDescription(written, again);
        // Compares with the first written text, not with the input, which is laid out by hand and
        // may leave out properties the writer stores. Comparing text also copes with NAN, which as
        // a number is unequal to itself.
        EXPECT_EQ(WriteDescription(again), written) << body;
        auto* scene = dynamic_cast<TGLScene*>(form.FindComponent("GLScene1"));
        ASSERT_NE(scene, nullptr);
        std::vector<TGLBaseSceneObject*> objects;
        // A std::function, because the lambda has to call itself by name. It lists parents before
        // their children and leaves out the root; the descent is needed to reach the sprite K
        // inside the dummy cube R.
        std::function<void(TGLBaseSceneObject*)> collect = [&](TGLBaseSceneObject* o) {
            for (int i = 0; i < o->ChildCount(); ++i) {
                objects.push_back(o->ChildAt(i));
                collect(o->ChildAt(i));
            }
        };
        collect(scene->ObjectRoot());
        for (TGLBaseSceneObject* o : objects) {
            TVec4f hit, normal;
            EXPECT_NO_THROW(o->AxisAlignedHalfExtents()) << o->Name();
            // Three rays: along x, along z and, slightly tilted, along y. Start and target both
            // have w = 1, so their difference has w = 0, as a direction needs. Neither the return
            // value nor the hit is checked; with such sizes the test asks only that nothing is
            // thrown.
            for (const TVec4f& start : {TVec4f{-5, 0, 0, 1}, TVec4f{0, 0, 5, 1}, TVec4f{0.1f, 5, 0, 1}})
                EXPECT_NO_THROW(o->IntersectRay(start, Vec4Normalized(Vec4Diff(TVec4f{0, 0, 0, 1}, start)), &hit,
                                                &normal))
                    << o->Name();
        }
    }
}

}  // namespace
}  // namespace tovaro

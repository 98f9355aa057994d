// Scenes written as text descriptions and read back. The object class below publishes the
// transformation properties the way the drawable object classes do, so that a whole tree can be
// stored without any rendering class.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Properties.h>
#include <tovaro/scene/GLBehaviours.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {

// Adds nothing to the base class but a name the reader can create it by and the published
// properties below.
class TStoredObject : public TGLBaseSceneObject {
    TOVARO_CLASS(TStoredObject)
public:
    explicit TStoredObject(TComponent* owner) : TGLBaseSceneObject(owner) {}
};

// Carries no data of its own, so what is stored for it beyond its class comes from the base
// classes.
class TStoredBehaviour : public TGLBehaviour {
    TOVARO_CLASS(TStoredBehaviour)
public:
    explicit TStoredBehaviour(TXCollection* owner) : TGLBehaviour(owner) {}
    std::string DisplayTitle() const override { return "Stored"; }
};

TOVARO_REGISTER_COMPONENT(TStoredObject, TGLBaseSceneObject)
TOVARO_REGISTER_XCOLLECTION_ITEM(TStoredBehaviour, TGLBehaviour)

TOVARO_PUBLISHED(TStoredObject) {
    // A property whose value equals its default is left out of the text. The default given here
    // must therefore match what a new object starts with, or a reread object would silently
    // differ.
    props.Enum("ObjectsSorting", &TStoredObject::ObjectsSorting, &TStoredObject::SetObjectsSorting,
               kObjectsSortingNames)
        .Default(osInherited);
    props.Enum("VisibilityCulling", &TStoredObject::VisibilityCulling, &TStoredObject::SetVisibilityCulling,
               kVisibilityCullingNames)
        .Default(vcInherited);
    props.Object("Direction", &TStoredObject::Direction, &TStoredObject::SetDirection);
    // The three angles are published but not written. The orientation travels in Direction and Up,
    // which is why a reread object reports an angle of 0 and still faces the same way.
    props.Float("PitchAngle", &TStoredObject::PitchAngle, &TStoredObject::SetPitchAngle).Stored(false);
    props.Object("Position", &TStoredObject::Position, &TStoredObject::SetPosition);
    props.Float("RollAngle", &TStoredObject::RollAngle, &TStoredObject::SetRollAngle).Stored(false);
    props.Object("Scale", &TStoredObject::Scale, &TStoredObject::SetScale);
    props.Boolean("ShowAxes", &TStoredObject::ShowAxes, &TStoredObject::SetShowAxes).Default(false);
    props.Enum("TransformationMode", &TStoredObject::TransformationMode, &TStoredObject::SetTransformationMode,
               kTransformationModeNames)
        .Default(tmLocal);
    props.Float("TurnAngle", &TStoredObject::TurnAngle, &TStoredObject::SetTurnAngle).Stored(false);
    props.Object("Up", &TStoredObject::Up, &TStoredObject::SetUp);
    // The default is true, so of the objects in the test scene only the hidden skid writes this
    // property.
    props.Boolean("Visible", &TStoredObject::Visible, &TStoredObject::SetVisible).Default(true);
    props.Event("OnProgress", &TStoredObject::OnProgress, &TStoredObject::SetOnProgress);
}

namespace {

// Stricter than comparing floats: 0 and -0 count as different, and a change in the last bit of a
// component is noticed.
bool SameBits(const TVec4f& a, const TVec4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Compares two trees object by object: names, classes, stored vectors bitwise, settings.
void ExpectSameTree(TGLBaseSceneObject* a, TGLBaseSceneObject* b, const std::string& path) {
    // A failed ASSERT leaves only this call, which keeps the loop from asking b for children it
    // does not have; the comparison of the other branches goes on in the callers.
    ASSERT_EQ(a->ChildCount(), b->ChildCount()) << path;
    for (int i = 0; i < a->ChildCount(); ++i) {
        TGLBaseSceneObject* x = a->ChildAt(i);
        TGLBaseSceneObject* y = b->ChildAt(i);
        const std::string where = path + "/" + x->Name();
        EXPECT_EQ(x->Name(), y->Name()) << where;
        // Classes are compared by the address of their class information, so a base class object
        // created in place of the derived one is caught.
        EXPECT_EQ(&x->ClassType(), &y->ClassType()) << where;
        // Pointers to the base class accessors let one loop check the three vectors that lights
        // and cameras are compared on as well.
        for (auto coords : {&TGLBaseSceneObject::Position, &TGLBaseSceneObject::Direction,
                            &TGLBaseSceneObject::Up}) {
            EXPECT_TRUE(SameBits((x->*coords)()->AsVec4(), (y->*coords)()->AsVec4())) << where;
        }
        // Lights and cameras skip this part; the settings inside are those published for the
        // stored class above. Only x is tested, as both sides are read through the base class.
        if (dynamic_cast<TStoredObject*>(x)) {
            EXPECT_TRUE(SameBits(x->Scale()->AsVec4(), y->Scale()->AsVec4())) << where;
            EXPECT_EQ(x->Visible(), y->Visible()) << where;
            EXPECT_EQ(x->ShowAxes(), y->ShowAxes()) << where;
            EXPECT_EQ(x->TransformationMode(), y->TransformationMode()) << where;
        }
        EXPECT_EQ(x->TagFloat(), y->TagFloat()) << where;
        // An object without a behaviour collection and one with an empty collection count as
        // equal; only the presence of items is compared here, and the tests look at the items
        // themselves.
        EXPECT_EQ(x->HasBehaviours() && x->Behaviours()->Count() > 0,
                  y->HasBehaviours() && y->Behaviours()->Count() > 0)
            << where;
        ExpectSameTree(x, y, where);
    }
}

class SceneDescriptionTest : public ::testing::Test {
protected:
    // A stored item is found again by its class name, so the class has to be registered before a
    // scene is read. TearDown takes the registration back, keeping the tests independent.
    void SetUp() override { RegisterXCollectionItemClass(TStoredBehaviour::StaticClass()); }
    void TearDown() override { UnregisterXCollectionItemClass(TStoredBehaviour::StaticClass()); }

    // Ownership and place in the tree are separate here: the form owns every object, which is what
    // lets FindComponent find it by name, while the parent only decides where it hangs.
    template <class T>
    T* Add(TComponent& form, TGLBaseSceneObject* parent, const char* name) {
        auto* o = new T(&form);
        o->SetName(name);
        parent->AppendChild(o);
        return o;
    }

    // A small rotorcraft: a rig with a hub, a blade and a skid, a light and a camera aimed at
    // the rig.
    TGLScene* BuildScene(TComponent& form) {
        auto* scene = new TGLScene(&form);
        scene->SetName("GLScene1");
        auto* rig = Add<TStoredObject>(form, scene->ObjectRoot(), "DummyCube1");
        rig->Position()->SetPointXYZ(3, 3, 3);
        auto* hub = Add<TStoredObject>(form, rig, "Rotor");
        hub->Position()->SetPointXYZ(0, 0.4f, 0.1f);
        // Set through an angle on purpose: the angle itself is not stored, so the hub shows
        // whether the resulting orientation survives.
        hub->SetTurnAngle(30);
        TXCollectionItem::Create(TStoredBehaviour::StaticClass(), hub->Behaviours());
        auto* blade = Add<TStoredObject>(form, hub, "Pale1");
        // The sine and cosine of 15 degrees, an up vector tilted about z. Digits like these would
        // show any loss in the stored form, as the vectors are compared bit by bit.
        blade->Up()->SetVectorXYZ(-0.25881907f, 0.9659258f, 0);
        blade->Scale()->SetVectorXYZ(0.05f, 0.01f, 2.5f);
        auto* skid = Add<TStoredObject>(form, rig, "Patin1");
        // The tiny z is what the cosine of 90 degrees gives in single precision. It must come back
        // as it is and not be tidied to zero.
        skid->Direction()->SetVectorXYZ(0, 1, -4.371139e-08f);
        // The settings from here on differ from their defaults, so they have to pass through the
        // text to reach the copy.
        skid->SetVisible(false);
        skid->SetTransformationMode(tmParentWithPos);
        skid->SetTagFloat(0.5f);
        auto* light = Add<TGLLightSource>(form, scene->ObjectRoot(), "GLLightSource1");
        light->SetSpotCutOff(30);
        light->SetLightStyle(lsOmni);
        light->SpotDirection()->SetVectorXYZ(0, -1, 0);
        light->Diffuse()->SetColorValue(TVec4f{0.5f, 0.25f, 1, 1});
        auto* camera = Add<TGLCamera>(form, scene->CameraRoot(), "GLCamera1");
        camera->SetDepthOfView(100);
        camera->SetFocalLength(100);
        // The target sits under the other root of the scene, so the reference has to be stored as
        // a name and resolved on reading.
        camera->SetTargetObject(rig);
        camera->Position()->SetPointXYZ(0.5f, 4, 0.5f);
        return scene;
    }
};

TEST_F(SceneDescriptionTest, ASceneReadsBackEqualToTheOriginal) {
    TComponent form;
    form.SetName("Form1");
    TGLScene* scene = BuildScene(form);
    const std::string text = WriteDescription(form);

    // Left without a name: the comparison of the two texts at the end holds only if reading also
    // gives the form its name.
    TComponent copy;
    ReadDescription(text, copy);
    auto* scene2 = dynamic_cast<TGLScene*>(copy.FindComponent("GLScene1"));
    ASSERT_NE(scene2, nullptr);
    ExpectSameTree(scene->ObjectRoot(), scene2->ObjectRoot(), "objects");
    ExpectSameTree(scene->CameraRoot(), scene2->CameraRoot(), "cameras");

    auto* camera = dynamic_cast<TGLCamera*>(copy.FindComponent("GLCamera1"));
    ASSERT_NE(camera, nullptr);
    // The name must lead to the copy's own cube. The original form is still alive with an equally
    // named object, and a pointer to that one would fail here.
    EXPECT_EQ(camera->TargetObject(), copy.FindComponent("DummyCube1"));
    // The text nests lights, objects and cameras alike directly in the scene and never mentions
    // the two roots, so the reader has to hang each child under the right one.
    EXPECT_EQ(camera->Parent(), scene2->CameraRoot());
    EXPECT_FLOAT_EQ(camera->FocalLength(), 100);
    auto* light = dynamic_cast<TGLLightSource*>(copy.FindComponent("GLLightSource1"));
    ASSERT_NE(light, nullptr);
    // Light numbers are given out per scene: the original light still exists, yet the copy gets
    // the first number again.
    EXPECT_EQ(light->LightNumber(), kGLLight0);
    EXPECT_EQ(light->LightStyle(), lsOmni);
    EXPECT_FLOAT_EQ(light->SpotCutOff(), 30);
    EXPECT_FLOAT_EQ(light->SpotDirection()->Y(), -1);
    EXPECT_TRUE(Vec4Equal(light->Diffuse()->ColorValue(), TVec4f{0.5f, 0.25f, 1, 1}));
    // Never set in the source scene, so this shows an untouched colour coming back as black.
    EXPECT_TRUE(Vec4Equal(light->Ambient()->ColorValue(), ColorBlack));
    auto* hub = dynamic_cast<TGLBaseSceneObject*>(copy.FindComponent("Rotor"));
    ASSERT_NE(hub, nullptr);
    ASSERT_EQ(hub->Behaviours()->Count(), 1);
    EXPECT_EQ(&hub->Behaviours()->ItemAt(0)->ClassType(), &TStoredBehaviour::StaticClass());
    EXPECT_FLOAT_EQ(hub->TurnAngle(), 0) << "angles are not stored; the orientation is";

    // Stored forms are stable: the copy writes the same text.
    EXPECT_EQ(WriteDescription(copy), text);
}

TEST_F(SceneDescriptionTest, TheTextHoldsTheEnginesOwnStoredForms) {
    TComponent form;
    form.SetName("Form1");
    BuildScene(form);
    const std::string text = WriteDescription(form);
    // A plain search for a substring: a short name is also found inside a longer one, which
    // matters when adding to the list of absent names.
    auto has = [&](const std::string& line) { return text.find(line) != std::string::npos; };
    // The rig's point (3, 3, 3) with w = 1 as four little-endian singles: 3 is written 00004040
    // and 1 is 0000803F.
    EXPECT_TRUE(has("Position.Coordinates = {0000404000004040000040400000803F}")) << text;
    EXPECT_TRUE(has("BehavioursData = {02010610545374")) << text;  // 1 item; "TSt..."
    // No object in the scene has an effect, and an empty collection writes nothing.
    EXPECT_FALSE(has("EffectsData")) << text;
    EXPECT_TRUE(has("TargetObject = DummyCube1")) << text;
    EXPECT_TRUE(has("TagFloat = 0.5")) << text;
    EXPECT_TRUE(has("Visible = False")) << text;
    EXPECT_TRUE(has("SpotCutOff = 30")) << text;
    // 0.5, 0.25, 1, 1 as little-endian singles. Without recorded defaults every colour is
    // written, its default value included.
    EXPECT_TRUE(has("Diffuse.Color = {0000003F0000803E0000803F0000803F}")) << text;
    EXPECT_TRUE(has("Ambient.Color = {000000000000000000000000" "0000803F}")) << text;
    EXPECT_TRUE(has("Specular.Color = {000000000000000000000000" "0000803F}")) << text;
    EXPECT_TRUE(has("ConstAttenuation = 1")) << text;
    EXPECT_TRUE(has("FocalLength = 100")) << text;
    // These are left out for different reasons: the angle is marked as not stored, settings such
    // as ShowAxes still have their defaults, and the roots are implied by the scene.
    for (const char* absent : {"TurnAngle", "SceneScale", "CameraStyle", "ShowAxes", "ObjectRoot", "CameraRoot",
                               "ObjectsSorting", "Shining"})
        EXPECT_FALSE(has(absent)) << absent << " must not be stored\n" << text;
    // Stored children: objects first (in tree order), then cameras.
    EXPECT_LT(text.find("object DummyCube1"), text.find("object GLLightSource1"));
    EXPECT_LT(text.find("object GLLightSource1"), text.find("object GLCamera1"));
    // The blade lies one level deeper than the skid but comes first: a child's whole subtree is
    // written before its next sibling.
    EXPECT_LT(text.find("object Pale1"), text.find("object Patin1"));
}

TEST_F(SceneDescriptionTest, MalformedStoredFormsFailCleanly) {
    // Each body is set between head and tail as the only property of object A, so its fault is the
    // only one in the text. The bodies end in a line break because the tail begins a new line.
    const char* head = "object Form1: TComponent\n  object GLScene1: TGLScene\n    object A: TStoredObject\n";
    const char* tail = "    end\n  end\nend\n";
    // A vector takes exactly 16 bytes, four singles, so 4, 0 and 17 are all refused rather than
    // padded or cut.
    const char* bodies[] = {
        "      Position.Coordinates = {0000803F}\n",                          // 4 bytes
        "      Position.Coordinates = {}\n",                                  // none
        "      Up.Coordinates = {00000000000000000000000000000000FF}\n",      // 17
        "      BehavioursData = {020206105453746F7265644265686176696F757202000205}\n",  // class 5
        "      BehavioursData = {0201060A4E6F53756368436C617373}\n",          // unknown class
        "      BehavioursData = {0205}\n",                                    // items missing
        "      BehavioursData = {020106105453746F726564426568617669}\n",      // name cut short
        "      EffectsData = {020106105453746F7265644265686176696F75720200}\n",  // not an effect
    };
    for (const char* body : bodies) {
        // A new form for each body, so that the count below speaks for this read alone.
        TComponent form;
        const std::string text = std::string(head) + body + tail;
        EXPECT_THROW(ReadDescription(text, form), EReadError) << body;
        // The scene and object A have already been started when the property fails, so the reader
        // has to remove them again as the exception passes.
        EXPECT_EQ(form.ComponentCount(), 0) << "nothing half-read is left\n" << body;
    }
}

TEST_F(SceneDescriptionTest, ASceneReadAloneResolvesNamesAmongItsOwnersComponents) {
    TComponent form;
    form.SetName("Form1");
    // Lives outside the scene and is not mentioned as an object in the text below, so the camera's
    // target can only be found by looking among the form's components.
    auto* marker = new TStoredObject(&form);
    marker->SetName("Marker");
    auto* scene = new TGLScene(&form);
    scene->SetName("GLScene1");
    // If the read added to the old content instead of replacing it, the count of children below
    // would be 2.
    scene->ObjectRoot()->CreateChild<TGLBaseSceneObject>();  // replaced by the read

    // The position is stored with a w of 0, which makes it a direction; the check of W below
    // depends on this.
    scene->LoadFromDescription(
        "object GLScene1: TGLScene\n"
        "  object Thing: TStoredObject\n"
        "    Position.Coordinates = {0000803F000000400000404000000000}\n"
        "  end\n"
        "  object Cam: TGLCamera\n"
        "    TargetObject = Marker\n"
        "  end\n"
        "end\n");
    ASSERT_EQ(scene->ObjectRoot()->ChildCount(), 1);
    auto* thing = scene->ObjectRoot()->ChildAt(0);
    EXPECT_EQ(thing->Name(), "Thing");
    EXPECT_EQ(thing->Owner(), &form) << "objects read belong to the scene's owner";
    // Loaded makes a stored position a point again.
    EXPECT_FLOAT_EQ(thing->Position()->W(), 1);
    auto* cam = dynamic_cast<TGLCamera*>(scene->CameraRoot()->ChildAt(0));
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->TargetObject(), marker);

    EXPECT_THROW(scene->LoadFromDescription("object GLScene1: TGLScene\n  object X: TNoSuchClass\n  end\nend\n"),
                 EReadError);
    // A failed read does not bring the former content back: the scene ends up empty, and the
    // earlier object has left the form as well.
    EXPECT_EQ(scene->ObjectRoot()->ChildCount(), 0);
    EXPECT_EQ(form.FindComponent("Thing"), nullptr);
}

}  // namespace
}  // namespace tovaro

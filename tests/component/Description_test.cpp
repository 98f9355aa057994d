/*
 * Reads and writes descriptions, the text form of a tree of components, and checks the two
 * directions against each other. Many tests build a form by hand or from text, write it with
 * WriteDescription, read the result into a fresh form and compare values, or the text itself where
 * the layout matters. The fixture classes keep a live count and a log of Loaded calls in globals,
 * so each DescriptionTest clears the log first and checks the count last. References by name are
 * bound before Loaded runs, even when the target comes later in the text, and several tests rest
 * on that order.
 */
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "DescriptionFixture.h"

namespace tovaro::dt {
namespace {

// The shape of the application's main window: a scene whose objects nest, listed before the
// camera that targets one of them, binary coordinates, colours and sizes, and a timer whose
// handler is a method of the form.
constexpr const char* kMainWindow = R"(object Form1: TDtForm
  Caption = 'Tovaro'
  object GLScene1: TDtScene
    object DummyCube1: TDtDummyCube
      Position.Coordinates = {0000404000004040000040400000803F}
      CubeSize = 1.0
      object Sphere1: TDtSceneObject
        Position.Coordinates = {00000000000000000000 80BE0000803F}
        Material.FrontProperties.Diffuse.Color = {CDCC4C3FCDCC4C3FCDCC4C3F2FDD4E3F}
        Material.BlendingMode = bmTransparency
      end
      object Rotor: TDtCube
        CubeSize = {cdcc4c3d cdcc4c3e cdcc4c3d}
        object Pale1: TDtCube
          CubeSize = {CDCC4C3D0AD7233C00002040}
        end
      end
      object Patin1: TDtCylinder
        Height = 1.0
        Slices = 32
        Parts = [cySides]
      end
    end
    object GLCamera1: TDtCamera
      FocalLength = 100.0
      TargetObject = DummyCube1
      Position.Coordinates = {0000003F000080400000003F0000803F}
    end
  end
  object Timer1: TDtTimer
    Interval = 5
    OnTimer = Timer1Timer
  end
end
)";

class DescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLoadedLog.clear();
        // A difference is checked rather than zero, so components leaked by one test do not fail
        // the ones after it. TearDown runs when the locals of the test body, and with them the
        // forms, are already destroyed.
        mLiveAtStart = gLiveComponents;
    }
    void TearDown() override { EXPECT_EQ(gLiveComponents, mLiveAtStart) << "fixture components leaked"; }
    int mLiveAtStart = 0;
};

// Lets singles be compared by their bits: == takes -0.0 and 0.0 as equal and never finds a NaN
// equal to itself.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

template <class T>
T* Find(TComponent& root, const char* name) {
    // A missing name and a wrong class both give null here. The check is EXPECT because ASSERT
    // needs a function returning void, so the test goes on and the caller gets the null.
    auto* t = dynamic_cast<T*>(root.FindComponent(name));
    EXPECT_NE(t, nullptr) << name;
    return t;
}

TEST_F(DescriptionTest, ReadsTheMainWindowShape) {
    TDtForm form;
    ReadDescription(kMainWindow, form);
    EXPECT_EQ(form.Name(), "Form1");
    EXPECT_EQ(form.Caption(), "Tovaro");
    // The form owns all eight named objects, however deep they nest: one scene, five scene objects
    // under it, the camera and the timer.
    EXPECT_EQ(form.ComponentCount(), 8);

    auto* scene = Find<TDtScene>(form, "GLScene1");
    auto* dummy = Find<TDtDummyCube>(form, "DummyCube1");
    auto* sphere = Find<TDtSceneObject>(form, "Sphere1");
    auto* rotor = Find<TDtCube>(form, "Rotor");
    auto* pale = Find<TDtCube>(form, "Pale1");
    auto* camera = Find<TDtCamera>(form, "GLCamera1");
    auto* timer = Find<TDtTimer>(form, "Timer1");
    ASSERT_TRUE(scene && dummy && sphere && rotor && pale && camera && timer);

    // Nested objects hang under the object that encloses them; top-level ones under the scene.
    EXPECT_EQ(scene->Objects(), std::vector<TDtSceneObject*>{dummy});
    EXPECT_EQ(scene->Cameras(), std::vector<TDtSceneObject*>{camera});
    ASSERT_EQ(dummy->ChildCount(), 3);
    EXPECT_EQ(dummy->Child(0), sphere);
    EXPECT_EQ(dummy->Child(1), rotor);
    EXPECT_EQ(rotor->Child(0), pale);
    // Nesting sets the parent, not the owner: Pale1 has Rotor as its parent and still belongs to
    // the form.
    EXPECT_EQ(pale->Owner(), &form);

    // 0000404000004040000040400000803F is (3, 3, 3, 1) in little-endian singles.
    const float* p = dummy->Position()->V();
    EXPECT_EQ(p[0], 3.0f);
    EXPECT_EQ(p[3], 1.0f);
    // The blank in the text falls inside the third single, after its first two bytes; 0000 80BE
    // still gives 0xBE800000, which is -0.25.
    EXPECT_EQ(sphere->Position()->V()[2], -0.25f);
    EXPECT_EQ(Bits(sphere->Material()->FrontProperties()->Diffuse()->C()[3]), 0x3F4EDD2Fu);
    EXPECT_EQ(sphere->Material()->BlendingMode(), bmTransparency);
    // Rotor's size is written in lower case with blanks between the numbers: cdcc4c3d is
    // 0x3D4CCCCD, the single nearest to 0.05.
    EXPECT_EQ(rotor->CubeWidth(), 0.05f);
    EXPECT_EQ(rotor->CubeHeight(), 0.2f);
    EXPECT_EQ(pale->CubeHeight(), 0.01f);
    EXPECT_EQ(pale->CubeDepth(), 2.5f);
    auto* patin = Find<TDtCylinder>(form, "Patin1");
    EXPECT_EQ(patin->Slices(), 32);
    EXPECT_TRUE(patin->Parts() == TDtParts{cySides});

    // The reference named before its... after its target is bound; the handler calls the form.
    EXPECT_EQ(camera->TargetObject(), dummy);
    EXPECT_EQ(camera->FocalLength(), 100.0f);
    EXPECT_EQ(timer->Interval(), 5u);
    timer->OnTimer()(timer);
    EXPECT_EQ(form.ticks, 1);
}

TEST_F(DescriptionTest, LoadedRunsOnceOnEveryComponentAfterReferencesAreBound) {
    TDtForm form;
    ReadDescription(kMainWindow, form);
    // Parents come before their children, in the order of the text. GLScene1 and Timer1 are
    // missing because their classes write nothing to the log.
    EXPECT_EQ(gLoadedLog, (std::vector<std::string>{"Form1", "DummyCube1", "Sphere1", "Rotor", "Pale1",
                                                    "Patin1", "GLCamera1"}));
    auto* camera = Find<TDtCamera>(form, "GLCamera1");
    // The camera copied its target on entry to Loaded, so this tells a reference bound in time
    // from one bound afterwards.
    EXPECT_EQ(camera->targetAtLoaded, form.FindComponent("DummyCube1"));
    EXPECT_TRUE(camera->loadedWhileLoading);
    EXPECT_EQ(camera->loadedCount, 1);
    EXPECT_TRUE(form.loadedWhileLoading);
    // Loaded saw the loading state still set; once ReadDescription returns it must be gone from
    // the form and everything it owns.
    for (int i = 0; i < form.ComponentCount(); ++i) {
        EXPECT_FALSE(form.Components(i)->IsLoading()) << form.Components(i)->Name();
        EXPECT_FALSE(form.Components(i)->ComponentState().Contains(csReading));
    }
    EXPECT_FALSE(form.IsLoading());
}

TEST_F(DescriptionTest, ReferenceAndTargetOrderDoesNotMatter) {
    // The camera (and its reference) comes before the object it names.
    const char* text = R"(object Form1: TDtForm
  object GLScene1: TDtScene
    object GLCamera1: TDtCamera
      TargetObject = dummycube1
    end
    object DummyCube1: TDtDummyCube
    end
  end
end
)";
    TDtForm form;
    ReadDescription(text, form);
    // The reference is in lower case and the object's name is not, so this also shows that names
    // match regardless of case.
    EXPECT_EQ(Find<TDtCamera>(form, "GLCamera1")->TargetObject(), form.FindComponent("DummyCube1"));
}

TEST_F(DescriptionTest, WritesOnlyWhatTheRulesSelect) {
    TDtForm form;
    form.SetName("Form1");
    auto* scene = new TDtScene(&form);
    scene->SetName("GLScene1");
    // Created before the object, stored after it: the scene's GetChildren decides the order.
    auto* camera = new TDtCamera(&form);
    camera->SetName("Cam");
    camera->SetParentComponent(scene);
    auto* cube = new TDtCube(&form);
    cube->SetName("Box");
    cube->SetParentComponent(scene);
    cube->SetTurnAngle(30);   // never stored
    cube->SetTagFloat(-0.0f);  // not +0: kept
    cube->SetCubeDepth(2.5f);
    camera->SetTargetObject(cube);
    camera->SetFocalLength(0);  // 0, but a new camera has 50: written, or reading would give 50
    auto* timer = new TDtTimer(&form);
    timer->SetName("Timer1");
    timer->SetOnTimer(TNotifyEvent::Bind<&TDtForm::Timer1Timer>(&form));
    timer->SetEnabled(false);

    // Interval, Visible and BlendingMode do not appear because they equal their declared defaults.
    // Coordinates and colours are there even when unchanged, while CubeSize appears because its
    // depth is 2.5, bytes 00002040. An empty collection is still written, as <>.
    const std::string expected = R"(object Form1: TDtForm
  object GLScene1: TDtScene
    object Box: TDtCube
      TagFloat = -0.0
      Direction.Coordinates = {00000000000000000000803F00000000}
      Position.Coordinates = {0000000000000000000000000000803F}
      Up.Coordinates = {000000000000803F0000000000000000}
      Material.FrontProperties.Diffuse.Color = {CDCC4C3FCDCC4C3FCDCC4C3F0000803F}
      Material.FrontProperties.Emission.Color = {0000000000000000000000000000803F}
      CubeSize = {0000803F0000803F00002040}
    end
    object Cam: TDtCamera
      Direction.Coordinates = {00000000000000000000803F00000000}
      Position.Coordinates = {0000000000000000000000000000803F}
      Up.Coordinates = {000000000000803F0000000000000000}
      Material.FrontProperties.Diffuse.Color = {CDCC4C3FCDCC4C3FCDCC4C3F0000803F}
      Material.FrontProperties.Emission.Color = {0000000000000000000000000000803F}
      FocalLength = 0.0
      TargetObject = Box
    end
  end
  object Timer1: TDtTimer
    Enabled = False
    OnTimer = Timer1Timer
    Items = <>
  end
end
)";
    EXPECT_EQ(WriteDescription(form), expected);
}

TEST_F(DescriptionTest, ZeroSinglesAreLeftOutOnlyWhenReadingBackGivesZero) {
    TDtForm form;
    auto* scene = new TDtScene(&form);
    scene->SetName("S");
    auto* camera = new TDtCamera(&form);
    camera->SetName("Cam");
    camera->SetParentComponent(scene);
    camera->SetTagFloat(0);      // a new camera has 0 too: left out
    camera->SetFocalLength(0);   // a new camera has 50: kept
    std::string text = WriteDescription(form);
    EXPECT_EQ(text.find("TagFloat"), std::string::npos);
    EXPECT_NE(text.find("FocalLength = 0.0"), std::string::npos);
    TDtForm back;
    ReadDescription(text, back);
    EXPECT_EQ(Bits(Find<TDtCamera>(back, "Cam")->FocalLength()), 0u);
}

// Reads text into a fresh form, writes it, reads that, writes again: both writes must agree.
std::string RoundTrip(const std::string& text) {
    TDtForm first;
    ReadDescription(text, first);
    std::string written = WriteDescription(first);
    TDtForm second;
    ReadDescription(written, second);
    // The input is not compared, since it may use other spellings; what must be stable is the text
    // the writer itself makes.
    EXPECT_EQ(WriteDescription(second), written);
    return written;
}

TEST_F(DescriptionTest, MainWindowRoundTripsByteForByte) {
    std::string once = RoundTrip(kMainWindow);
    EXPECT_NE(once.find("TargetObject = DummyCube1"), std::string::npos);
    EXPECT_NE(once.find("CubeSize = {CDCC4C3DCDCC4C3ECDCC4C3D}"), std::string::npos);
    EXPECT_NE(once.find("Parts = [cySides]"), std::string::npos);
    EXPECT_NE(once.find("Material.BlendingMode = bmTransparency"), std::string::npos);
}

TEST_F(DescriptionTest, SinglesAndDoublesReadBackBitExact) {
    // Edge values of the type: 1e-38 is already below the smallest normal single, 16777216 is
    // 2^24, beyond which not every whole number has a single, and 123456789 is itself rounded, to
    // 123456792.
    const float singles[] = {0.1f, 1e-38f, -0.0f, std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::min(), 16777216.0f, 123456789.0f, 1.0f / 3.0f,
                             -4.371139e-08f, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    for (float f : singles) {
        TDtForm form;
        auto* cube = new TDtDummyCube(&form);
        cube->SetName("C");
        cube->SetCubeSize(f);
        // The two properties start from different values, 1 and 0, so each number is tried against
        // both.
        cube->SetTagFloat(f);
        std::string text = WriteDescription(form);
        TDtForm back;
        ReadDescription(text, back);
        auto* read = Find<TDtDummyCube>(back, "C");
        ASSERT_NE(read, nullptr);
        // CubeSize has no declared default and a constructor value of 1: +0 is the one value
        // that cannot come back, and 0 is not among these.
        EXPECT_EQ(Bits(read->CubeSize()), Bits(f)) << text;
        EXPECT_EQ(Bits(read->TagFloat()), Bits(f)) << text;
    }
    const double doubles[] = {0.1, 1e-300, -0.0, std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::max(), 2.0 / 3.0};
    for (double d : doubles) {
        TDtForm form;
        auto* timer = new TDtTimer(&form);
        timer->SetName("T");
        timer->SetPrecise(d);
        TDtForm back;
        ReadDescription(WriteDescription(form), back);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(Find<TDtTimer>(back, "T")->Precise()), std::bit_cast<std::uint64_t>(d));
    }
}

TEST_F(DescriptionTest, NotANumberComesBackAsNotANumber) {
    TDtForm form;
    auto* cube = new TDtDummyCube(&form);
    cube->SetName("C");
    cube->SetCubeSize(std::numeric_limits<float>::quiet_NaN());
    std::string text = WriteDescription(form);
    EXPECT_NE(text.find("CubeSize = NAN"), std::string::npos);
    TDtForm back;
    ReadDescription(text, back);
    // Only the kind of value is checked: the text NAN carries no sign or payload bits.
    EXPECT_TRUE(std::isnan(Find<TDtDummyCube>(back, "C")->CubeSize()));
}

TEST_F(DescriptionTest, StringsAreQuotedEscapedAndKeepTheirBytes) {
    struct Case {
        std::string value;
        const char* written;
    };
    // Quotes inside a string are doubled, so a value of two quotes becomes six: four for the
    // content and two around it. Control characters stand outside the quotes as # and their
    // decimal code, and UTF-8 bytes pass unchanged. The length 7 is given because the constructor
    // from a bare literal would stop at the zero byte.
    const Case cases[] = {
        {"", "''"},
        {"it's", "'it''s'"},
        {"a\r\nb", "'a'#13#10'b'"},
        {"\t", "#9"},
        {std::string("nul\0end", 7), "'nul'#0'end'"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "'caf\xC3\xA9 \xE2\x82\xAC'"},
        {"''", "''''''"},
    };
    for (const Case& c : cases) {
        TDtForm form;
        auto* timer = new TDtTimer(&form);
        timer->SetName("T");
        timer->SetCaption(c.value);
        std::string text = WriteDescription(form);
        // The empty caption is checked only by reading it back. For the others, the line break in
        // the search makes the literal match to its end, not as the start of a longer one.
        if (!c.value.empty()) {
            EXPECT_NE(text.find(std::string("Caption = ") + c.written + "\n"), std::string::npos) << text;
        }
        TDtForm back;
        ReadDescription(text, back);
        EXPECT_EQ(Find<TDtTimer>(back, "T")->Caption(), c.value);
    }
}

TEST_F(DescriptionTest, ReadsStringPiecesCharacterCodesAndPlus) {
    const char* text = R"(object F: TDtForm
  Caption = 'a'#65#$42'b' +
    'c'#233#$20AC
end
)";
    TDtForm form;
    ReadDescription(text, form);
    // #65 is A, and $ marks hex, so #$42 is B. Codes above 127 are Unicode code points and come
    // out as UTF-8: 233 as C3 A9, $20AC as E2 82 AC. The plus joins the piece on the next line.
    EXPECT_EQ(form.Caption(), "aABbc\xC3\xA9\xE2\x82\xAC");
}

TEST_F(DescriptionTest, IntegersInDecimalAndHexWithinTheirType) {
    const char* text = R"(object F: TDtForm
  object T: TDtTimer
    Interval = $FFFFFFFF
    Items = <
      item
        Value = -9223372036854775808
      end
      item
        Value = -$10
      end>
  end
end
)";
    TDtForm form;
    ReadDescription(text, form);
    auto* t = Find<TDtTimer>(form, "T");
    // All 32 bits set: a value that a signed 32-bit integer could not hold.
    EXPECT_EQ(t->Interval(), 0xFFFFFFFFu);
    // The digits without the sign are 2^63, one more than the largest signed 64-bit number, so
    // reading them as positive and negating afterwards would overflow.
    EXPECT_EQ(static_cast<TDtItem*>(t->Items()->Items(0))->Value(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(static_cast<TDtItem*>(t->Items()->Items(1))->Value(), -16);
}

TEST_F(DescriptionTest, CollectionsRoundTripWithNestedItemsAndReplaceExistingItems) {
    TDtForm form;
    auto* timer = new TDtTimer(&form);
    timer->SetName("T");
    auto* a = static_cast<TDtItem*>(timer->Items()->Add());
    a->SetCaption("first");
    a->SetLink(timer);
    auto* sub = static_cast<TDtItem*>(a->SubItems()->Add());
    sub->SetValue(7);
    static_cast<TDtItem*>(timer->Items()->Add())->SetValue(-1);
    std::string text = WriteDescription(form);
    // Each level indents by two: Items at 4 blanks, its item at 6, Caption at 8, and the nested
    // item at 10 with Value at 12.
    EXPECT_NE(text.find("    Items = <\n      item\n        Caption = 'first'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SubItems = <\n          item\n            Value = 7\n"), std::string::npos) << text;

    // Reading into a form whose timer already holds items replaces them.
    TDtForm back;
    auto* existing = new TDtTimer(&back);
    existing->SetName("Other");
    existing->Items()->Add();
    const char* clear = "object F: TDtForm\n  object T: TDtTimer\n    Items = <>\n  end\nend\n";
    ReadDescription(clear, back);
    EXPECT_EQ(Find<TDtTimer>(back, "T")->Items()->Count(), 0);

    TDtForm again;
    ReadDescription(text, again);
    auto* t = Find<TDtTimer>(again, "T");
    ASSERT_EQ(t->Items()->Count(), 2);
    auto* first = static_cast<TDtItem*>(t->Items()->Items(0));
    EXPECT_EQ(first->Caption(), "first");
    EXPECT_EQ(first->Link(), t);
    ASSERT_EQ(first->SubItems()->Count(), 1);
    EXPECT_EQ(static_cast<TDtItem*>(first->SubItems()->Items(0))->Value(), 7);
    EXPECT_EQ(WriteDescription(again), text);
}

TEST_F(DescriptionTest, DefinedListsAndLongBinaryDataSpanLines) {
    TDtForm form;
    auto* timer = new TDtTimer(&form);
    timer->SetName("T");
    // The empty last string must appear as '', or the list would come back one shorter.
    timer->lines = {"one", "it's", ""};
    // The cast keeps the low 8 bits: 36 * 7 is 252 or FC, and 37 * 7 is 259, which becomes 03.
    for (int i = 0; i < 40; ++i) timer->data.push_back(static_cast<std::uint8_t>(i * 7));
    std::string text = WriteDescription(form);
    EXPECT_NE(text.find("    Lines = (\n      'one'\n      'it''s'\n      '')\n"), std::string::npos) << text;
    // 40 bytes: 32 on the first line, 8 on the second.
    EXPECT_NE(text.find("    Data = {\n      00070E15"), std::string::npos) << text;
    // Begins with byte 32, 32 * 7 = 224 or E0, and ends with byte 39, 273 - 256 = 17 or 11 in hex.
    EXPECT_NE(text.find("\n      E0E7EEF5FC030A11}\n"), std::string::npos) << text;
    TDtForm back;
    ReadDescription(text, back);
    auto* t = Find<TDtTimer>(back, "T");
    EXPECT_EQ(t->lines, timer->lines);
    EXPECT_EQ(t->data, timer->data);
}

TEST_F(DescriptionTest, ReferencesAcrossOwnersUseDottedNamesAndNilClears) {
    TDtForm form;
    auto* outer = new TDtTimer(&form);
    outer->SetName("Outer");
    auto* inner = new TDtTimer(outer);  // owned below the root
    inner->SetName("Inner");
    auto* item = static_cast<TDtItem*>(outer->Items()->Add());
    item->SetLink(inner);
    auto* unnamed = new TDtTimer(&form);
    static_cast<TDtItem*>(outer->Items()->Add())->SetLink(unnamed);  // cannot be named: not written
    std::string text = WriteDescription(form);
    // Inner is not owned by the form directly, so its name alone would not say where to look; the
    // path goes through its owner.
    EXPECT_NE(text.find("Link = Outer.Inner"), std::string::npos) << text;
    EXPECT_EQ(text.find("Link = \n"), std::string::npos);

    TDtForm back;
    // Both targets exist before reading, and the text describes only X, so the reference has to be
    // found among components already in the form.
    auto* o = new TDtTimer(&back);
    o->SetName("Outer");
    auto* i = new TDtTimer(o);
    i->SetName("Inner");
    ReadDescription("object F: TDtForm\n  object X: TDtTimer\n    Items = <\n      item\n        Link = Outer.Inner\n"
                    "      end\n      item\n        Link = nil\n      end>\n  end\nend\n",
                    back);
    auto* x = Find<TDtTimer>(back, "X");
    EXPECT_EQ(static_cast<TDtItem*>(x->Items()->Items(0))->Link(), i);
    EXPECT_EQ(static_cast<TDtItem*>(x->Items()->Items(1))->Link(), nullptr);
}

TEST_F(DescriptionTest, EventsNeedAPublishedMethodOfTheRootWithTheSameParameters) {
    TDtForm form;
    ReadDescription("object F: TDtForm\n  object T: TDtTimer\n    OnCount = CountChanged\n  end\nend\n", form);
    auto* t = Find<TDtTimer>(form, "T");
    t->OnCount()(t, 42);
    EXPECT_EQ(form.lastCount, 42);
    // Bound to an unpublished method or another object: not written.
    t->SetOnTimer(TNotifyEvent::Bind<&TDtForm::Unpublished>(&form));
    std::string text = WriteDescription(form);
    // Unpublished fits the event's type, but its name is not in the form's published methods, so
    // there is nothing to write.
    EXPECT_EQ(text.find("OnTimer"), std::string::npos);
    EXPECT_NE(text.find("OnCount = CountChanged"), std::string::npos);
}

TEST_F(DescriptionTest, ReadRootComponentCreatesTheRootFromItsClass) {
    // No form is passed in: the class named in the first line, TDtForm, is looked up and created,
    // and TComponentPtr owns the result.
    TComponentPtr<TComponent> root = ReadRootDescription(kMainWindow);
    auto* form = dynamic_cast<TDtForm*>(root.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Name(), "Form1");
    EXPECT_EQ(form->ComponentCount(), 8);
    EXPECT_EQ(WriteDescription(*form), RoundTrip(kMainWindow));
}

TEST_F(DescriptionTest, ReadingASubtreeResolvesNamesAgainstAnotherRoot) {
    // A scene read on its own, owned by a form: the created objects belong to the form and the
    // camera's target resolves among the form's components.
    TDtForm form;
    form.SetName("Form1");
    auto* scene = new TDtScene(&form);
    auto* target = new TDtDummyCube(&form);
    target->SetName("Target");
    // S becomes the name of the scene passed in, which has been given none; no second scene is
    // created.
    const char* text = "object S: TDtScene\n  object Cam: TDtCamera\n    TargetObject = Target\n  end\nend\n";
    ReadDescription(text, *scene, &form);
    EXPECT_EQ(scene->Name(), "S");
    auto* cam = Find<TDtCamera>(form, "Cam");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->TargetObject(), target);
    EXPECT_EQ(scene->Cameras(), std::vector<TDtSceneObject*>{cam});
    // Written with the form as root, the scene stores the camera and the reference again.
    EXPECT_EQ(WriteDescription(*scene, &form),
              "object S: TDtScene\n  object Cam: TDtCamera\n"
              "    Direction.Coordinates = {00000000000000000000803F00000000}\n"
              "    Position.Coordinates = {0000000000000000000000000000803F}\n"
              "    Up.Coordinates = {000000000000803F0000000000000000}\n"
              "    Material.FrontProperties.Diffuse.Color = {CDCC4C3FCDCC4C3FCDCC4C3F0000803F}\n"
              "    Material.FrontProperties.Emission.Color = {0000000000000000000000000000803F}\n"
              "    FocalLength = 50.0\n"
              "    TargetObject = Target\n  end\nend\n");
}

TEST_F(DescriptionTest, WriterMarksComponentsAsWritingOnlyWhileItWrites) {
    // Looks at the state from inside DefineProperties, a hook the writer calls while it works,
    // since the flag is gone again once WriteDescription returns. If the hook were never called,
    // sawWriting would stay false and the test would fail.
    struct TSpy : public TComponent {
        using TComponent::TComponent;
        bool sawWriting = false;
        void DefineProperties(TFiler& filer) override {
            sawWriting = ComponentState().Contains(csWriting) && filer.IsWriting();
        }
    } spy;
    WriteDescription(spy);
    EXPECT_TRUE(spy.sawWriting);
    EXPECT_FALSE(spy.ComponentState().Contains(csWriting));
}

}  // namespace
}  // namespace tovaro::dt

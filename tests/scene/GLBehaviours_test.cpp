// Behaviour and effect collections of scene objects, and the binary properties through which a
// scene object stores them and its coordinates. A recording filer stands in for the description
// reader and writer.
#include <tovaro/scene/GLBehaviours.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <tovaro/base/Assert.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/Filer.h>
#include <tovaro/scene/DirectOpenGL.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {

// Adds the step to its owner's tag float and counts ItemLoaded calls, so a test can read off both
// that it ran and when it ran relative to TTestGlow.
class TTestMover : public TGLBehaviour {
    TOVARO_CLASS(TTestMover)
public:
    explicit TTestMover(TXCollection* owner) : TGLBehaviour(owner) {}
    std::string DisplayTitle() const override { return "Mover"; }
    void AdvanceTime(const TProgressStep& step) override {
        // An item without a scene object as its owner does nothing here.
        if (TGLBaseSceneObject* o = OwnerBaseSceneObject()) o->SetTagFloat(o->TagFloat() + float(step.deltaTime));
    }
    void ItemLoaded() override { ++loaded; }
    int loaded = 0;
};
class TTestSpinner : public TGLBehaviour {
    TOVARO_CLASS(TTestSpinner)
public:
    explicit TTestSpinner(TXCollection* owner) : TGLBehaviour(owner) {}
    std::string DisplayTitle() const override { return "Spinner"; }
};
// Multiplies where TTestMover adds. The two operations do not commute, so the final tag float
// shows which of them ran first.
class TTestGlow : public TGLObjectEffect {
    TOVARO_CLASS(TTestGlow)
public:
    explicit TTestGlow(TXCollection* owner) : TGLObjectEffect(owner) {}
    std::string DisplayTitle() const override { return "Glow"; }
    void AdvanceTime(const TProgressStep&) override {
        if (TGLBaseSceneObject* o = OwnerBaseSceneObject()) o->SetTagFloat(o->TagFloat() * 10);
    }
};

// One per collection.
class TTestAnchor : public TGLBehaviour {
    TOVARO_CLASS(TTestAnchor)
public:
    explicit TTestAnchor(TXCollection* owner) : TGLBehaviour(owner) {}
    std::string DisplayTitle() const override { return "Anchor"; }
    // Makes AcceptsClass refuse this class once a collection holds one, while an empty collection
    // still takes it.
    bool IsSingleton() const override { return true; }
};

TOVARO_REGISTER_XCOLLECTION_ITEM(TTestMover, TGLBehaviour)
TOVARO_REGISTER_XCOLLECTION_ITEM(TTestAnchor, TGLBehaviour)
TOVARO_REGISTER_XCOLLECTION_ITEM(TTestSpinner, TGLBehaviour)
TOVARO_REGISTER_XCOLLECTION_ITEM(TTestGlow, TGLObjectEffect)

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes a string as the stored lists do: a lead byte 6, one length byte, then the characters
// without a terminator. "TTestMover" becomes 6, 10 and its ten letters. The length is cast to a
// single byte, so names must stay within 255 characters.
Bytes Str(const std::string& s) {
    Bytes out{6, static_cast<uint8_t>(s.size())};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}
// Joins the pieces in order. A braced piece such as {2, 0} becomes the two bytes 2 and 0, not two
// copies of 0, because vector prefers its initializer-list constructor.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Collects what DefineProperties declares: for each binary property whether it would be
// written, the bytes it writes, and its reader.
class TRecordingFiler : public TFiler {
public:
    TRecordingFiler() : TFiler(nullptr, false) {}
    struct Entry {
        bool hasData = false;
        Bytes bytes;
        TBinaryReadProc read;
    };
    // Ordinary properties are dropped, so the map holds binary ones only.
    void DefineProperty(const std::string&, const TReaderProc&, const TWriterProc&, bool) override {}
    // Runs the writer at once but only keeps the reader, so one call to DefineProperties gives
    // both a snapshot of the stored bytes and a way to load others later. Declaring a name again
    // replaces its entry.
    void DefineBinaryProperty(const std::string& name, const TBinaryReadProc& read,
                              const TBinaryWriteProc& write, bool hasData) override {
        Entry e;
        e.hasData = hasData;
        // Without data the writer is never called and bytes stays empty, yet the entry is still
        // recorded. Tests can therefore look up hasData for a property that stores nothing.
        if (hasData) {
            TBinaryWriteStream s;
            write(s);
            e.bytes = s.Bytes();
        }
        // Called only after DefineProperties has returned, so the object that declared the
        // property must still be alive when Read runs.
        e.read = read;
        binary[name] = e;
    }
    // Feeds the bytes to the reader kept under this name, which loads them into the object whose
    // DefineProperties was recorded. That call must come first: at() throws for a name that was
    // not declared.
    void Read(const std::string& name, const Bytes& bytes) {
        TBinaryReadStream s(bytes);
        binary.at(name).read(s);
    }
    std::map<std::string, Entry> binary;
};

class BehavioursTest : public ::testing::Test {
protected:
    // Stored lists refer to classes by name, so the test classes are registered before each test
    // and removed again after it. Both loops walk kClasses; a new test class has to be listed
    // there to take part.
    void SetUp() override {
        for (const TClassInfo* c : kClasses) RegisterXCollectionItemClass(*c);
    }
    void TearDown() override {
        for (const TClassInfo* c : kClasses) UnregisterXCollectionItemClass(*c);
    }
    static inline const TClassInfo* kClasses[] = {&TTestMover::StaticClass(), &TTestSpinner::StaticClass(),
                                                  &TTestGlow::StaticClass(), &TTestAnchor::StaticClass()};
    // Creates the item from its class info, the same route by which an abstract class is refused.
    // The cast relies on Create returning an instance of exactly the class it was given.
    template <class T>
    T* Add(TXCollection* c) {
        return static_cast<T*>(TXCollectionItem::Create(T::StaticClass(), c));
    }
    TGLScene mScene{nullptr};
    // Must stay below mScene: members are initialised in declaration order, and this initialiser
    // already uses the scene.
    TGLBaseSceneObject* mObject = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
};

TEST_F(BehavioursTest, CollectionsBelongToSceneObjects) {
    // Asking does not create the collection; the first call to Behaviours() does.
    EXPECT_FALSE(mObject->HasBehaviours());
    TGLBehaviours* behaviours = mObject->Behaviours();
    EXPECT_TRUE(mObject->HasBehaviours());
    EXPECT_EQ(mObject->Behaviours(), behaviours) << "created once";
    EXPECT_EQ(behaviours->Owner(), mObject);

    // Coordinates are a valid object but not a scene object, so the constructor has to check the
    // kind of owner and not just that there is one.
    TGLCoordinates notAnObject(nullptr, {0, 0, 0, 1});
    EXPECT_THROW(TGLBehaviours{&notAnObject}, EAssertionFailed);
    EXPECT_THROW(TGLObjectEffects{nullptr}, EAssertionFailed);
}

TEST_F(BehavioursTest, EachCollectionAcceptsItsOwnKind) {
    EXPECT_TRUE(mObject->Behaviours()->AcceptsClass(TTestMover::StaticClass()));
    EXPECT_FALSE(mObject->Behaviours()->AcceptsClass(TTestGlow::StaticClass()));
    EXPECT_TRUE(mObject->Effects()->AcceptsClass(TTestGlow::StaticClass()));
    EXPECT_FALSE(mObject->Effects()->AcceptsClass(TTestMover::StaticClass()));
    EXPECT_THROW(TXCollectionItem::Create(TGLBehaviour::StaticClass(), mObject->Behaviours()), EAbstractError);
    // The refused creation leaves no half-made item in the list.
    EXPECT_EQ(mObject->Behaviours()->Count(), 0);
}

// A list is its count, then a class and a version for each item. A class is written by name the
// first time and by its index afterwards, so the second mover is just {2, 0}, {2, 0}: class 0,
// version 0.
TEST_F(BehavioursTest, BehavioursDataHoldsClassesOnceAndVersionsOnly) {
    TRecordingFiler empty;
    mObject->Behaviours();  // an empty collection stores nothing
    mObject->DefineProperties(empty);
    EXPECT_FALSE(empty.binary.at("BehavioursData").hasData);
    EXPECT_FALSE(empty.binary.at("EffectsData").hasData);

    Add<TTestMover>(mObject->Behaviours())->SetName("not stored");
    Add<TTestMover>(mObject->Behaviours());
    Add<TTestSpinner>(mObject->Behaviours());
    TRecordingFiler filer;
    mObject->DefineProperties(filer);
    ASSERT_TRUE(filer.binary.at("BehavioursData").hasData);
    // 3; "TTestMover"; version 0; class 0; version 0; "TTestSpinner"; version 0.
    EXPECT_EQ(filer.binary.at("BehavioursData").bytes,
              Cat({{2, 3}, Str("TTestMover"), {2, 0}, {2, 0}, {2, 0}, Str("TTestSpinner"), {2, 0}}));
    EXPECT_FALSE(filer.binary.at("EffectsData").hasData);

    // Read back into another object, which creates its collection on demand.
    auto* other = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    // The other object has no behaviours yet, so this pass records no bytes; it is needed only to
    // obtain a reader bound to that object.
    TRecordingFiler reader;
    other->DefineProperties(reader);
    reader.Read("BehavioursData", filer.binary.at("BehavioursData").bytes);
    ASSERT_EQ(other->Behaviours()->Count(), 3);
    EXPECT_EQ(&other->Behaviours()->ItemAt(2)->ClassType(), &TTestSpinner::StaticClass());
    // The first mover was renamed before writing. Getting the title back shows that the name was
    // left out of the data.
    EXPECT_EQ(other->Behaviours()->ItemAt(0)->Name(), "Mover") << "the name is the class's title";
    EXPECT_FALSE(other->HasEffects());
}

TEST_F(BehavioursTest, MalformedBehavioursDataFailsCleanly) {
    const Bytes cases[] = {
        Cat({{2, 1}, Str("TUnknownBehaviour"), {2, 0}}),
        Cat({{2, 1}, Str("TTestMover"), {2, 3}}),         // version 3
        Cat({{2, 2}, Str("TTestMover"), {2, 0}, {2, 4}}),  // class 4 was never named
        {2, 100},                                          // a count with nothing behind it
        {4, 0xFF, 0xFF, 0xFF, 0x7F},                       // a huge count, no data
        {12, 0xFF, 0xFF, 0xFF, 0x7F},                      // a long string longer than the data
    };
    for (const Bytes& data : cases) {
        TRecordingFiler reader;
        mObject->DefineProperties(reader);
        // Gives the collection something to lose: the count of 0 below then shows that a failed
        // read also discards what was there before, rather than keeping the old item or a partial
        // list.
        Add<TTestMover>(mObject->Behaviours());
        EXPECT_THROW(reader.Read("BehavioursData", data), Exception);
        EXPECT_EQ(mObject->Behaviours()->Count(), 0);
    }
}

// A stored list may hold only what adding from code (AcceptsClass) lets in.
TEST_F(BehavioursTest, StoredListsAreHeldToWhatTheCollectionAccepts) {
    // In the last case the anchor becomes class 0 and the mover class 1, so the third item's {2,
    // 0} means the anchor again. The limit must therefore be checked for items given by index as
    // well as by name.
    const struct {
        const char* what;
        const char* property;
        Bytes data;
        const char* message;
    } cases[] = {
        {"an effect among behaviours", "BehavioursData", Cat({{2, 1}, Str("TTestGlow"), {2, 0}}),
         "Class TTestGlow cannot be an item of TGLBehaviours"},
        {"a behaviour among effects", "EffectsData", Cat({{2, 1}, Str("TTestMover"), {2, 0}}),
         "Class TTestMover cannot be an item of TGLObjectEffects"},
        {"a single-instance class twice, by name then by index", "BehavioursData",
         Cat({{2, 3}, Str("TTestAnchor"), {2, 0}, Str("TTestMover"), {2, 0}, {2, 0}, {2, 0}}),
         "Class TTestAnchor may occur only once in TGLBehaviours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRecordingFiler reader;
        mObject->DefineProperties(reader);
        try {
            reader.Read(c.property, c.data);
            ADD_FAILURE() << "read without error";
        } catch (const EReadError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Holds for the last case too, where two acceptable items precede the refused one: they
        // are dropped with it.
        EXPECT_EQ(mObject->Behaviours()->Count(), 0);
        EXPECT_EQ(mObject->Effects()->Count(), 0);
    }
    // What the collection does accept still reads: one single-instance item among others.
    TRecordingFiler reader;
    mObject->DefineProperties(reader);
    reader.Read("BehavioursData", Cat({{2, 2}, Str("TTestAnchor"), {2, 0}, Str("TTestMover"), {2, 0}}));
    EXPECT_EQ(mObject->Behaviours()->Count(), 2);
    // The answer depends on the contents: the anchor just read uses up the only place.
    EXPECT_FALSE(mObject->Behaviours()->AcceptsClass(TTestAnchor::StaticClass()));
}

// The same refusals reach a reader of descriptions as one positioned line, and nothing read stays.
TEST_F(BehavioursTest, ADescriptionCannotSmuggleWhatTheCollectionRefuses) {
    const struct {
        const char* data;
        const char* message;
    } cases[] = {
        {"020106095454657374476C6F770200", "Class TTestGlow cannot be an item of TGLBehaviours"},
        {"0202060B5454657374416E63686F72020002000200", "Class TTestAnchor may occur only once in TGLBehaviours"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("object F: TComponent\n  object S: TGLScene\n    object X: TDirectOpenGL\n"
                                             "      BehavioursData = {") +
                                 c.data + "}\n    end\n  end\nend\n";
        TComponent form;
        try {
            TDescriptionReader(text, "scene.desc").ReadComponent(form);
            ADD_FAILURE() << "read without error";
        } catch (const EReadError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("scene.desc, line 4, column 7: X.BehavioursData: ") + c.message);
        }
        // The scene and its object had already been started when the property failed; neither may
        // remain in the form.
        EXPECT_EQ(form.ComponentCount(), 0);
    }
}

TEST_F(BehavioursTest, TimeReachesBehavioursThenEffectsThenTheHandler) {
    Add<TTestMover>(mObject->Behaviours());
    Add<TTestGlow>(mObject->Effects());
    // Mover adds the step, then Glow multiplies by 10: (0 + 0.5) * 10.
    mObject->AdvanceTime({0.5, 1});
    EXPECT_FLOAT_EQ(mObject->TagFloat(), 5);
    // Stepping the root reaches its children, and the tag float carries on from 5: (5 + 0.25) * 10
    // = 52.5. Effects before behaviours would give other values in both steps.
    mScene.ObjectRoot()->AdvanceTime({0.25, 2});
    EXPECT_FLOAT_EQ(mObject->TagFloat(), 52.5f);
}

TEST_F(BehavioursTest, LoadedReachesTheItems) {
    auto* mover = Add<TTestMover>(mObject->Behaviours());
    // Puts the object in the state it has while being read, which Loaded must end.
    mObject->IncludeState(csLoading);
    // Stores w = 0, a vector rather than a point, so that the correction to 1 made by Loaded is
    // visible.
    mObject->Position()->SetDirectValue({1, 2, 3, 0});
    mObject->Loaded();
    EXPECT_EQ(mover->loaded, 1);
    EXPECT_FALSE(mObject->IsLoading());
    EXPECT_FLOAT_EQ(mObject->Position()->W(), 1) << "positions are points after loading";
}

TEST_F(BehavioursTest, AssignmentCopiesByClassWithinOneKindOnly) {
    Add<TTestMover>(mObject->Behaviours());
    Add<TTestSpinner>(mObject->Behaviours());
    auto* other = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    other->SetBehaviours(mObject->Behaviours());
    ASSERT_EQ(other->Behaviours()->Count(), 2);
    EXPECT_EQ(&other->Behaviours()->ItemAt(1)->ClassType(), &TTestSpinner::StaticClass());
    // The items are copies owned by the receiving collection, not shared with the source.
    EXPECT_EQ(other->Behaviours()->ItemAt(1)->Owner(), other->Behaviours());
    EXPECT_THROW(other->Effects()->Assign(mObject->Behaviours()), EConvertError);

    // Assigning an object without behaviours drops them.
    auto* bare = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    other->Assign(bare);
    // The collection itself is gone, not merely emptied, since HasBehaviours would still be true
    // for an empty one.
    EXPECT_FALSE(other->HasBehaviours());
    // Assigning one with them copies them.
    bare->Assign(mObject);
    EXPECT_EQ(bare->Behaviours()->Count(), 2);
}

// The bytes are x, y, z and w as little-endian single-precision floats: 3 is 0x40400000, stored as
// 0, 0, 0x40, 0x40, and the w of a point is 1, or 0x3f800000.
TEST_F(BehavioursTest, CoordinatesAreStoredAsSixteenBytesPerObjectProperty) {
    mObject->Position()->SetPointXYZ(3, 3, 3);
    TRecordingFiler filer;
    mObject->Position()->DefineProperties(filer);
    ASSERT_TRUE(filer.binary.at("Coordinates").hasData);
    EXPECT_EQ(filer.binary.at("Coordinates").bytes,
              (Bytes{0, 0, 0x40, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x3f}));
    // One byte short of the four floats. The read must fail before it changes anything, so x is
    // still 3 afterwards and not 0.
    EXPECT_THROW(filer.Read("Coordinates", Bytes(15, 0)), EReadError);
    EXPECT_FLOAT_EQ(mObject->Position()->X(), 3);
}

}  // namespace
}  // namespace tovaro

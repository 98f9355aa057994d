/*
 * Checks how classes describe their properties and methods in tables, and how values are read and
 * written through those tables. A sample component declares properties of many kinds, and a class
 * derived from it redeclares one. The tests fetch a class's table, find an entry by name, and then
 * ask it about defaults and storage or let it get and set the value on an instance. The initial
 * field values, the declared defaults and the expected results depend on each other, so a change
 * to one usually needs a change to the others.
 */
#include <tovaro/component/Properties.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>
#include <limits>

#include <tovaro/component/Collection.h>
#include <tovaro/component/Component.h>
#include <tovaro/component/Methods.h>

namespace tovaro {
namespace {

// The values run from 0 without gaps and the names below stand in the same order, so a name's
// index is its value: shSquare is 2 in both. The first number out of range is 3.
enum TPtShape : std::uint8_t { shNone, shCircle, shSquare };
constexpr const char* kPtShapeNames[] = {"shNone", "shCircle", "shSquare"};
// As set members these take bits 0 to 2: the full set is 1 + 2 + 4 = 7, and 8 is the first value
// with a bit that belongs to no member.
enum TPtPart : std::uint8_t { ptTop, ptBottom, ptSides };
constexpr const char* kPtPartNames[] = {"ptTop", "ptBottom", "ptSides"};
using TPtParts = TSet<TPtPart, std::uint8_t>;

class TPtColor : public TPersistent {
    TOVARO_CLASS(TPtColor)
public:
    float Red() const { return mRed; }
    void SetRed(float v) { mRed = v; }

private:
    float mRed = 0;
};

class TPtItem : public TCollectionItem {
    TOVARO_CLASS(TPtItem)
public:
    explicit TPtItem(TCollection* c) : TCollectionItem(c) {}
};

// The initial values decide the DefaultRules test: Count, Scale, Visible, Shape and Parts start at
// their declared defaults, while Radius starts at 0.5 with no default declared, so that it counts
// as changed from the outset.
class TPtThing : public TComponent {
    TOVARO_CLASS(TPtThing)
public:
    explicit TPtThing(TComponent* owner = nullptr) : TComponent(owner), mItems(this, TPtItem::StaticClass()) {}

    std::int32_t Count() const { return mCount; }
    void SetCount(std::int32_t v) { mCount = v; }
    std::uint8_t Small() const { return mSmall; }
    void SetSmall(std::uint8_t v) { mSmall = v; }
    float Radius() const { return mRadius; }
    void SetRadius(float v) { mRadius = v; }
    float Scale() const { return mScale; }
    void SetScale(float v) { mScale = v; }
    double Precise() const { return mPrecise; }
    void SetPrecise(double v) { mPrecise = v; }
    const std::string& Caption() const { return mCaption; }
    void SetCaption(const std::string& v) { mCaption = v; }
    bool Visible() const { return mVisible; }
    void SetVisible(bool v) { mVisible = v; }
    TPtShape Shape() const { return mShape; }
    void SetShape(TPtShape v) { mShape = v; }
    TPtParts Parts() const { return mParts; }
    void SetParts(TPtParts v) { mParts = v; }
    TPtColor* Color() const { return mColor.get(); }
    // The getter is const like the others but must hand out a collection that can be modified,
    // hence the cast.
    TOwnedCollection* Items() const { return const_cast<TOwnedCollection*>(&mItems); }
    TPtThing* Target() const { return mTarget; }
    void SetTarget(TPtThing* v) { mTarget = v; }
    TNotifyEvent OnChange() const { return mOnChange; }
    void SetOnChange(TNotifyEvent e) { mOnChange = e; }
    float Hidden() const { return mHidden; }
    void SetHidden(float v) { mHidden = v; }
    // The limit itself is excluded: 10 is not stored, 11 is.
    bool IsHiddenStored() const { return mHidden > 10; }
    std::int32_t ReadOnly() const { return 7; }

    void Clicked(TObject*) {}
    // Has the same signature as Clicked but is not published, so it can be bound to an event and
    // yet has no name to be found by.
    void Other(TObject*) {}
    void Moved(TObject*, int) {}

private:
    std::int32_t mCount = 16;
    std::uint8_t mSmall = 0;
    float mRadius = 0.5f;
    float mScale = 1;
    double mPrecise = 0;
    std::string mCaption;
    bool mVisible = true;
    TPtShape mShape = shCircle;
    TPtParts mParts{ptTop, ptBottom};
    std::unique_ptr<TPtColor> mColor = std::make_unique<TPtColor>();
    TOwnedCollection mItems;
    TPtThing* mTarget = nullptr;
    TNotifyEvent mOnChange;
    float mHidden = 0;
};

// Redeclares an inherited property to change its default.
class TPtDerived : public TPtThing {
    TOVARO_CLASS(TPtDerived)
public:
    using TPtThing::TPtThing;
    float Extra() const { return 0; }
    void SetExtra(float) {}
};

}  // namespace

TOVARO_REGISTER_CLASS(TPtColor, TPersistent)
TOVARO_REGISTER_COLLECTION_ITEM(TPtItem, TCollectionItem)
TOVARO_REGISTER_COMPONENT(TPtThing, TComponent)
TOVARO_REGISTER_COMPONENT(TPtDerived, TPtThing)

TOVARO_PUBLISHED(TPtColor) { props.Float("Red", &TPtColor::Red, &TPtColor::SetRed); }

// The order of these calls is the order of the table, which the first test spells out. Default
// only states which value counts as the default and assigns nothing: the initial value comes from
// the field, and the two must be kept equal by hand.
TOVARO_PUBLISHED(TPtThing) {
    props.Integer("Count", &TPtThing::Count, &TPtThing::SetCount).Default(16);
    props.Integer("Small", &TPtThing::Small, &TPtThing::SetSmall);
    props.Float("Radius", &TPtThing::Radius, &TPtThing::SetRadius);
    props.Float("Scale", &TPtThing::Scale, &TPtThing::SetScale).Default(1);
    props.Double("Precise", &TPtThing::Precise, &TPtThing::SetPrecise);
    props.String("Caption", &TPtThing::Caption, &TPtThing::SetCaption);
    props.Boolean("Visible", &TPtThing::Visible, &TPtThing::SetVisible).Default(true);
    props.Enum("Shape", &TPtThing::Shape, &TPtThing::SetShape, kPtShapeNames).Default(shCircle);
    props.Set("Parts", &TPtThing::Parts, &TPtThing::SetParts, kPtPartNames).Default({ptTop, ptBottom});
    props.Object("Color", &TPtThing::Color);
    props.Collection("Items", &TPtThing::Items);
    props.Component("Target", &TPtThing::Target, &TPtThing::SetTarget);
    props.Event("OnChange", &TPtThing::OnChange, &TPtThing::SetOnChange);
    props.Float("Hidden", &TPtThing::Hidden, &TPtThing::SetHidden).Stored(&TPtThing::IsHiddenStored);
    // Without a setter the property can still be read, giving 7, but Set throws.
    props.Integer("ReadOnly", &TPtThing::ReadOnly, nullptr);
}

// Count is declared after Extra here, yet it keeps the place it has in the base class while Extra
// goes to the end. A derived object still starts with Count at 16, since the new default of 32
// does not touch the field.
TOVARO_PUBLISHED(TPtDerived) {
    props.Float("Extra", &TPtDerived::Extra, &TPtDerived::SetExtra);
    props.Integer("Count", &TPtDerived::Count, &TPtDerived::SetCount).Default(32);
}

TOVARO_PUBLISHED_METHODS(TPtThing) {
    TOVARO_PUBLISH_METHOD(TPtThing, Clicked);
    TOVARO_PUBLISH_METHOD(TPtThing, Moved);
}

namespace {

std::vector<std::string> Names(const TPropertyTable& table) {
    std::vector<std::string> out;
    for (const TPropertyInfo* p : table) out.push_back(p->Name());
    return out;
}

TEST(PropertyTable, InheritedPropertiesComeFirstInDeclarationOrder) {
    EXPECT_EQ(Names(PublishedProperties(TComponent::StaticClass())),
              (std::vector<std::string>{"Name", "Tag"}));
    EXPECT_EQ(Names(PublishedProperties(TPtThing::StaticClass())),
              (std::vector<std::string>{"Name", "Tag", "Count", "Small", "Radius", "Scale", "Precise",
                                        "Caption", "Visible", "Shape", "Parts", "Color", "Items",
                                        "Target", "OnChange", "Hidden", "ReadOnly"}));
}

TEST(PropertyTable, RedeclaredPropertyReplacesTheInheritedOneInPlace) {
    const TPropertyTable& table = PublishedProperties(TPtDerived::StaticClass());
    auto names = Names(table);
    // The base table has 17 entries, two from TComponent and 15 of its own. Extra makes 18; the
    // redeclared Count replaces an entry and adds none.
    ASSERT_EQ(names.size(), 18u);
    EXPECT_EQ(names[2], "Count");
    EXPECT_EQ(names.back(), "Extra");
    EXPECT_EQ(&table.Find("Count")->DeclaringClass(), &TPtDerived::StaticClass());
    TPtDerived d;
    EXPECT_FALSE(table.Find("Count")->IsDefaultValue(d));  // 16 is not the new default 32
    d.SetCount(32);
    EXPECT_TRUE(table.Find("Count")->IsDefaultValue(d));
    // The base class's table is untouched.
    EXPECT_EQ(&PublishedProperties(TPtThing::StaticClass()).Find("Count")->DeclaringClass(),
              &TPtThing::StaticClass());
}

TEST(PropertyTable, FindIsCaseInsensitiveAndKindsFollowTheHelpers) {
    const TPropertyTable& t = PublishedProperties(TPtThing::StaticClass());
    ASSERT_NE(t.Find("radius"), nullptr);
    EXPECT_EQ(t.Find("RADIUS")->Kind(), pkSingle);
    EXPECT_EQ(t.Find("Precise")->Kind(), pkDouble);
    EXPECT_EQ(t.Find("Color")->Kind(), pkObject);
    EXPECT_EQ(t.Find("Items")->Kind(), pkCollection);
    EXPECT_EQ(t.Find("Target")->Kind(), pkComponent);
    EXPECT_EQ(t.Find("OnChange")->Kind(), pkEvent);
    EXPECT_EQ(t.Find("Shape")->ValueIndex("SHSQUARE"), 2);
    EXPECT_EQ(t.Find("Shape")->ValueIndex("shTriangle"), -1);
    // The limits follow from the type the accessors use: std::uint8_t ends at 255, and
    // std::int32_t begins at its own minimum.
    EXPECT_EQ(t.Find("Small")->MaxValue(), 255);
    EXPECT_EQ(t.Find("Count")->MinValue(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(t.Find("Nope"), nullptr);
}

// Every entry of every table is found by its own name in either case, and a name one letter off,
// cut short or grown by one finds exactly what a scan of the table in order would.
TEST(PropertyTable, FindAgreesWithAScanForEveryEntryOfEveryTable) {
    // Should the two classes pushed below already be in the list, they are merely checked twice.
    std::vector<const TClassInfo*> classes = RegisteredClasses();
    classes.push_back(&TPtThing::StaticClass());
    classes.push_back(&TPtDerived::StaticClass());
    // Turns each letter to its other case, so "OnChange" becomes "oNcHANGE"; characters without
    // case stay as they are.
    auto caseFlipped = [](std::string name) {
        for (char& c : name)
            c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                            : static_cast<char>(std::toupper(c));
        return name;
    };
    for (const TClassInfo* cls : classes) {
        const TPropertyTable& t = PublishedProperties(*cls);
        // The slow but plain answer that Find is measured against: the first entry whose name
        // matches without regard to case, or null.
        auto scan = [&](const std::string& name) -> const TPropertyInfo* {
            for (const TPropertyInfo* p : t)
                if (SameText(p->Name(), name)) return p;
            return nullptr;
        };
        for (const TPropertyInfo* p : t) {
            const std::string& name = p->Name();
            SCOPED_TRACE(std::string(cls->name) + "." + name);
            EXPECT_EQ(t.Find(name), p);
            EXPECT_EQ(t.Find(caseFlipped(name)), p);
            // For "Count" these are "Countx", "Coun" and "Qount". Such a name could be a real
            // property of some class, so the expected answer comes from the scan and is not simply
            // null.
            for (const std::string& other : {name + "x", name.substr(0, name.size() - 1), "Q" + name.substr(1)})
                EXPECT_EQ(t.Find(other), scan(other)) << other;
        }
        EXPECT_EQ(t.Find(""), nullptr);
    }
}

// Which values the writer leaves out: the declared default, or the kind's implicit one.
TEST(PropertyTable, DefaultRules) {
    struct Case {
        const char* property;
        std::function<void(TPtThing&)> change;
        bool atDefault;
    };
    // Without a declared default, zero counts as default for floating-point kinds, as do an empty
    // string, a null reference and an event with no handler. A declared default replaces that
    // rule: Scale at 0 is a change because its default is 1. Two cases guard the comparison
    // itself: -0.0f == 0.0f is true in C++, so the sign must be looked at, and 1e-300 would become
    // zero if it were narrowed to float.
    const Case cases[] = {
        {"Count", [](TPtThing&) {}, true},
        {"Count", [](TPtThing& t) { t.SetCount(0); }, false},
        {"Small", [](TPtThing&) {}, false},  // integer without default: always written
        {"Radius", [](TPtThing&) {}, false},  // 0.5 without default
        {"Radius", [](TPtThing& t) { t.SetRadius(0); }, true},
        {"Radius", [](TPtThing& t) { t.SetRadius(-0.0f); }, false},  // -0 is kept
        {"Scale", [](TPtThing&) {}, true},
        {"Scale", [](TPtThing& t) { t.SetScale(0); }, false},
        {"Precise", [](TPtThing&) {}, true},
        {"Precise", [](TPtThing& t) { t.SetPrecise(1e-300); }, false},
        {"Caption", [](TPtThing&) {}, true},
        {"Caption", [](TPtThing& t) { t.SetCaption("x"); }, false},
        {"Visible", [](TPtThing&) {}, true},
        {"Visible", [](TPtThing& t) { t.SetVisible(false); }, false},
        {"Shape", [](TPtThing&) {}, true},
        {"Shape", [](TPtThing& t) { t.SetShape(shNone); }, false},
        {"Parts", [](TPtThing&) {}, true},
        {"Parts", [](TPtThing& t) { t.SetParts({ptTop}); }, false},
        {"Target", [](TPtThing&) {}, true},
        {"Target", [](TPtThing& t) { t.SetTarget(&t); }, false},
        {"OnChange", [](TPtThing&) {}, true},
        {"OnChange", [](TPtThing& t) { t.SetOnChange(TNotifyEvent::Bind<&TPtThing::Clicked>(&t)); }, false},
        {"Items", [](TPtThing&) {}, false},  // collections are always written
    };
    const TPropertyTable& table = PublishedProperties(TPtThing::StaticClass());
    for (const Case& c : cases) {
        // A fresh object for each case, so that one change cannot influence the next result.
        TPtThing thing;
        c.change(thing);
        EXPECT_EQ(table.Find(c.property)->IsDefaultValue(thing), c.atDefault) << c.property;
    }
}

TEST(PropertyTable, StoredRules) {
    const TPropertyTable& table = PublishedProperties(TPtThing::StaticClass());
    TPtThing thing;
    EXPECT_FALSE(table.Find("Name")->IsStored(thing));
    // Count is at its default of 16 here and still reports as stored: IsStored and IsDefaultValue
    // answer separate questions.
    EXPECT_TRUE(table.Find("Count")->IsStored(thing));
    EXPECT_FALSE(table.Find("Hidden")->IsStored(thing));
    thing.SetHidden(11);
    EXPECT_TRUE(table.Find("Hidden")->IsStored(thing));
}

TEST(PropertyTable, SetChecksKindRangeAndReadOnly) {
    const TPropertyTable& t = PublishedProperties(TPtThing::StaticClass());
    TPtThing thing;
    // Ordinal values travel as std::int64_t whatever the property's own type, so the range must be
    // checked before narrowing: 256 cast to std::uint8_t would silently become 0.
    t.Find("Small")->Set(thing, std::int64_t{255});
    EXPECT_EQ(thing.Small(), 255);
    EXPECT_THROW(t.Find("Small")->Set(thing, std::int64_t{256}), EInvalidPropertyValue);
    EXPECT_THROW(t.Find("Small")->Set(thing, std::int64_t{-1}), EInvalidPropertyValue);
    EXPECT_THROW(t.Find("Shape")->Set(thing, std::int64_t{3}), EInvalidPropertyValue);
    EXPECT_THROW(t.Find("Parts")->Set(thing, std::int64_t{8}), EInvalidPropertyValue);
    t.Find("Parts")->Set(thing, std::int64_t{7});
    EXPECT_TRUE(thing.Parts() == (TPtParts{ptTop, ptBottom, ptSides}));
    EXPECT_THROW(t.Find("Radius")->Set(thing, 1.0), EInvalidPropertyValue);  // a double for a single
    EXPECT_THROW(t.Find("ReadOnly")->Set(thing, std::int64_t{1}), EInvalidPropertyValue);
    EXPECT_EQ(t.Find("ReadOnly")->GetOrdinal(thing), 7);
    t.Find("Visible")->SetOrdinal(thing, 0);
    EXPECT_FALSE(thing.Visible());
}

TEST(PropertyTable, ComponentReferenceMustBeOfThePropertysClass) {
    const TPropertyInfo* target = PublishedProperties(TPtThing::StaticClass()).Find("Target");
    TPtThing thing;
    TPtDerived other;
    TComponent plain;
    // The cast gives the reference the form in which Set takes objects, and it hides the static
    // type, so the class check has to happen at run time. An instance of a derived class passes.
    target->Set(thing, static_cast<TPersistent*>(&other));
    EXPECT_EQ(thing.Target(), &other);
    // Written out instead of EXPECT_THROW because the message matters too: it must name both the
    // class given and the class wanted.
    try {
        target->Set(thing, static_cast<TPersistent*>(&plain));
        FAIL() << "a plain component was taken";
    } catch (const EInvalidPropertyValue& e) {
        EXPECT_NE(std::string(e.what()).find("TComponent is not a TPtThing"), std::string::npos) << e.what();
    }
    // The refused assignment must leave the earlier reference in place.
    EXPECT_EQ(thing.Target(), &other);
    target->Set(thing, static_cast<TPersistent*>(nullptr));
    EXPECT_EQ(thing.Target(), nullptr);
}

TEST(PublishedMethods, FoundByNameAndBoundToTheInstance) {
    TPtThing thing;
    // The search starts at the derived class and reaches the method published by its base. Case is
    // ignored, while Name gives the spelling used when publishing.
    const TMethodInfo* m = FindPublishedMethod(TPtDerived::StaticClass(), "clicked");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Name(), "Clicked");
    EXPECT_EQ(m->EventType(), std::type_index(typeid(TNotifyEvent)));
    // Moved takes an extra int, so it belongs to a different event type; comparing these types
    // tells which methods fit an event.
    EXPECT_NE(m->EventType(), FindPublishedMethod(TPtThing::StaticClass(), "Moved")->EventType());
    EXPECT_EQ(FindPublishedMethod(TPtThing::StaticClass(), "Other"), nullptr);  // not published

    const TPropertyInfo* onChange = PublishedProperties(thing).Find("OnChange");
    onChange->Set(thing, m->Bind(&thing));
    EXPECT_TRUE(thing.OnChange() == TNotifyEvent::Bind<&TPtThing::Clicked>(&thing));
    // The way back from a bound event to a name. The object, the bound method and the event type
    // all go into the lookup, and an empty string means that no published method matches.
    EXPECT_EQ(PublishedMethodName(thing, std::get<TMethodRef>(onChange->Get(thing)), typeid(TNotifyEvent)),
              "Clicked");
    // Bound to another object, or to an unpublished method: no name.
    TPtThing other;
    // The method is published, but the reference points to thing and the question is asked of
    // other.
    EXPECT_EQ(PublishedMethodName(other, ToMethodRef(thing.OnChange()), typeid(TNotifyEvent)), "");
    EXPECT_EQ(PublishedMethodName(thing, ToMethodRef(TNotifyEvent::Bind<&TPtThing::Other>(&thing)),
                                  typeid(TNotifyEvent)),
              "");
}

}  // namespace
}  // namespace tovaro

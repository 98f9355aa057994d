/*
 * Checks how TXCollection stores, loads, copies and limits items of mixed classes. The small item
 * classes at the top differ in stored form, title and singleton answer, and the fixture registers
 * five of them as item classes around each test. The stored bytes are put together by hand with
 * Str, Cat and AsString, then compared with SaveItemsToString or fed to LoadItemsFromString, so
 * the format itself is pinned and not just the round trip. Items join their collection as
 * TXCollectionItem::Create makes them, so a test may ignore the returned pointer.
 */
#include <tovaro/base/XCollection.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/base/PersistentClasses.h>

namespace tovaro {

// Item classes of the tests. TTestC and TTestD store only their version, as behaviours do;
// TTestNamed keeps the base stored form (version and name).
class TTestC : public TXCollectionItem {
    TOVARO_CLASS(TTestC)
public:
    explicit TTestC(TXCollection* owner) : TXCollectionItem(owner) {}
    std::string DisplayTitle() const override { return "Test C"; }
    // Only the version goes out, so a name set on such an item is lost when the collection is
    // saved and loaded.
    void WriteItemData(TVirtualWriter& writer) const override { writer.PutInteger(0); }
    // Takes exactly the one integer that WriteItemData wrote; reading more or less would shift the
    // start of the next item. The value is not checked, so the malformed case with item version 1
    // has to use TTestNamed.
    void ReadItemData(TVirtualReader& reader) override { reader.GetInteger(); }
};
class TTestD : public TTestC {
    TOVARO_CLASS(TTestD)
public:
    explicit TTestD(TXCollection* owner) : TTestC(owner) {}
    std::string DisplayTitle() const override { return "Test D"; }
};
class TTestNamed : public TXCollectionItem {
    TOVARO_CLASS(TTestNamed)
public:
    explicit TTestNamed(TXCollection* owner) : TXCollectionItem(owner) {}
    std::string DisplayTitle() const override { return "Named"; }
    void ItemLoaded() override { ++loadedCalls; }
    int loadedCalls = 0;
};
class TTestSingleton : public TTestC {
    TOVARO_CLASS(TTestSingleton)
public:
    explicit TTestSingleton(TXCollection* owner) : TTestC(owner) {}
    std::string DisplayTitle() const override { return "Singleton"; }
    bool IsSingleton() const override { return true; }
};
// Inherits both the title and the singleton answer, so it can be created and is a singleton
// itself.
class TTestSingletonChild : public TTestSingleton {
    TOVARO_CLASS(TTestSingletonChild)
public:
    explicit TTestSingletonChild(TXCollection* owner) : TTestSingleton(owner) {}
};
// No DisplayTitle of its own.
class TTestUntitled : public TXCollectionItem {
    TOVARO_CLASS(TTestUntitled)
public:
    explicit TTestUntitled(TXCollection* owner) : TXCollectionItem(owner) {}
};
// A collection that only holds TTestC and its descendants.
class TTestCCollection : public TXCollection {
    TOVARO_CLASS(TTestCCollection)
public:
    TTestCCollection() : TXCollection(nullptr) {}
    // The bound for loaded items: TTestD passes as a descendant of TTestC, while TTestNamed is
    // refused.
    const TClassInfo& BaseItemClass() const override { return TTestC::StaticClass(); }
};

// These lines enter the classes in the class registry only. FindItemClass depends on the separate
// registration made in SetUp, which TTestUntitled does not get.
TOVARO_REGISTER_XCOLLECTION_ITEM(TTestC, TXCollectionItem)
TOVARO_REGISTER_XCOLLECTION_ITEM(TTestD, TTestC)
TOVARO_REGISTER_XCOLLECTION_ITEM(TTestNamed, TXCollectionItem)
TOVARO_REGISTER_XCOLLECTION_ITEM(TTestSingleton, TTestC)
TOVARO_REGISTER_XCOLLECTION_ITEM(TTestSingletonChild, TTestSingleton)
TOVARO_REGISTER_XCOLLECTION_ITEM(TTestUntitled, TXCollectionItem)
TOVARO_REGISTER_ABSTRACT(TTestCCollection, TXCollection)

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a short string in stored form: the byte 6, one length byte, then the characters, so
// "TTestC" becomes 6, 6 and its six letters. Keep the input to 255 characters, since the cast
// would cut a larger length.
Bytes Str(const std::string& s) {
    Bytes out{6, static_cast<uint8_t>(s.size())};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The iterator pair keeps zero bytes, at which a conversion through a C string would stop.
std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

class XCollectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const TClassInfo* c : kClasses) RegisterXCollectionItemClass(*c);
    }
    // Undoes SetUp, so the item classes do not stay registered for tests outside this fixture.
    // mCollection is destroyed only after this call, so its items can outlive the registration.
    void TearDown() override {
        for (const TClassInfo* c : kClasses) UnregisterXCollectionItemClass(*c);
    }
    // TTestUntitled must stay out of this list, because a test expects FindItemClass to return
    // null for it.
    static inline const TClassInfo* kClasses[] = {
        &TTestC::StaticClass(), &TTestD::StaticClass(), &TTestNamed::StaticClass(),
        &TTestSingleton::StaticClass(), &TTestSingletonChild::StaticClass()};
    TXCollection mCollection{nullptr};
};

TEST_F(XCollectionTest, WritesClassNamesOnceThenTheirPositions) {
    // The first TTestC is written by name and takes position 0, and the second is written as that
    // 0. TTestD is new, so its name is written in full.
    TXCollectionItem::Create(TTestC::StaticClass(), &mCollection);
    TXCollectionItem::Create(TTestC::StaticClass(), &mCollection);
    TXCollectionItem::Create(TTestD::StaticClass(), &mCollection);
    // 3; "TTestC"; version 0; class 0; version 0; "TTestD"; version 0.
    const Bytes expected = Cat({{2, 3}, Str("TTestC"), {2, 0}, {2, 0}, {2, 0}, Str("TTestD"), {2, 0}});
    EXPECT_EQ(mCollection.SaveItemsToString(), AsString(expected));

    TXCollection empty(nullptr);
    EXPECT_EQ(empty.SaveItemsToString(), AsString({2, 0}));
}

TEST_F(XCollectionTest, RoundTripsClassesAndNames) {
    TXCollectionItem::Create(TTestNamed::StaticClass(), &mCollection)->SetName("first");
    TXCollectionItem::Create(TTestD::StaticClass(), &mCollection);
    // A length of 300 does not fit in one byte, so this name cannot be stored in the short form
    // that Str builds.
    TXCollectionItem::Create(TTestNamed::StaticClass(), &mCollection)->SetName(std::string(300, 'n'));

    TXCollection copy(nullptr);
    TXCollectionItem::Create(TTestC::StaticClass(), &copy);  // replaced by the read
    copy.LoadItemsFromString(mCollection.SaveItemsToString());
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(&copy.ItemAt(0)->ClassType(), &TTestNamed::StaticClass());
    EXPECT_EQ(copy.ItemAt(0)->Name(), "first");
    EXPECT_EQ(&copy.ItemAt(1)->ClassType(), &TTestD::StaticClass());
    // No name was stored for the TTestD item, so the loaded one answers with its display title.
    EXPECT_EQ(copy.ItemAt(1)->Name(), "Test D");
    EXPECT_EQ(copy.ItemAt(2)->Name(), std::string(300, 'n'));
    EXPECT_EQ(copy.ItemAt(2)->IndexInCollection(), 2);

    // A count of zero is valid data and still replaces the three items already there.
    copy.LoadItemsFromString(AsString({2, 0}));
    EXPECT_EQ(copy.Count(), 0);
}

TEST_F(XCollectionTest, MalformedDataFailsCleanlyAndLeavesNoItems) {
    struct Case {
        const char* what;
        Bytes data;
    };
    // Data that is not empty starts with the item count. In the second case TTestC takes position
    // 0, so index 1 points past the only known name. 0xFF is -1 as a signed byte. The cut name
    // announces 10 characters but holds 2.
    const Case cases[] = {
        {"class index before any name", Cat({{2, 1}, {2, 0}, {2, 0}})},
        {"class index past the names", Cat({{2, 2}, Str("TTestC"), {2, 0}, {2, 1}, {2, 0}})},
        {"negative class index", Cat({{2, 2}, Str("TTestC"), {2, 0}, {2, 0xFF}, {2, 0}})},
        {"truncated after the count", {2, 5}},
        {"truncated inside a name", {2, 1, 6, 10, 'T', 'T'}},
        {"boolean where a class is expected", {2, 1, 9}},
        {"item version 1", Cat({{2, 1}, Str("TTestNamed"), {2, 1}, Str("x")})},
        {"unknown class", Cat({{2, 1}, Str("TNope"), {2, 0}})},
        {"empty data", {}},
    };
    for (const Case& c : cases) {
        // Each pass starts with an item present, so a count of 0 afterwards shows that a failed
        // load drops the old items as well as those read before the failure.
        TXCollectionItem::Create(TTestC::StaticClass(), &mCollection);
        // Expects the common base because the failures need not share one type: an unknown class
        // raises EAssertionFailed, for example.
        EXPECT_THROW(mCollection.LoadItemsFromString(AsString(c.data)), Exception) << c.what;
        EXPECT_EQ(mCollection.Count(), 0) << c.what;
    }
}

TEST_F(XCollectionTest, UnknownClassMessageNamesTheClass) {
    try {
        mCollection.LoadItemsFromString(AsString(Cat({{2, 1}, Str("TNope"), {2, 0}})));
        FAIL() << "an unknown class must not load";
    } catch (const EAssertionFailed& e) {
        // rfind with start 0 can match only at the beginning, so this tests the prefix and leaves
        // the rest of the message free to change.
        EXPECT_EQ(std::string(e.what()).rfind("Class TNope unknown.", 0), 0u) << e.what();
    }
    // Registered in the class registry but not as an item class: still unknown here.
    EXPECT_EQ(FindItemClass("TTestUntitled"), nullptr);
    EXPECT_EQ(FindItemClass("ttestc"), nullptr) << "lookup is case-sensitive";
    EXPECT_EQ(FindItemClass("TTestC"), &TTestC::StaticClass());
}

TEST_F(XCollectionTest, RefusesStoredItemsOutsideTheBaseItemClass) {
    TTestCCollection onlyC;
    // The item data is well formed, with version 0 and the name x, so its class alone causes the
    // refusal.
    EXPECT_THROW(onlyC.LoadItemsFromString(AsString(Cat({{2, 1}, Str("TTestNamed"), {2, 0}, Str("x")}))),
                 EReadError);
    EXPECT_EQ(onlyC.Count(), 0);
    onlyC.LoadItemsFromString(AsString(Cat({{2, 1}, Str("TTestD"), {2, 0}})));
    EXPECT_EQ(onlyC.Count(), 1);
}

TEST_F(XCollectionTest, AssignCopiesByClassOnlyBetweenTheSameCollectionClass) {
    TXCollectionItem::Create(TTestNamed::StaticClass(), &mCollection)->SetName("a");
    TXCollectionItem::Create(TTestD::StaticClass(), &mCollection)->SetName("b");
    TXCollection copy(nullptr);
    copy.Assign(&mCollection);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_NE(copy.ItemAt(0), mCollection.ItemAt(0));
    EXPECT_EQ(&copy.ItemAt(1)->ClassType(), &TTestD::StaticClass());
    // The stored form of TTestD has no name, yet "b" arrives, so Assign must carry over more than
    // WriteItemData writes.
    EXPECT_EQ(copy.ItemAt(1)->Name(), "b");
    EXPECT_EQ(copy.ItemAt(1)->Owner(), &copy);

    TTestCCollection other;
    // Descending from TXCollection is not enough, since the two collections must be of the same
    // class.
    EXPECT_THROW(other.Assign(&mCollection), EConvertError);
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count(), 0);
}

TEST_F(XCollectionTest, SingletonClassesOccurOnceWithTheirDescendants) {
    EXPECT_TRUE(mCollection.AcceptsClass(TTestSingleton::StaticClass()));
    TXCollectionItem::Create(TTestSingletonChild::StaticClass(), &mCollection);
    // A singleton is refused while one of its descendants is present, and a descendant of a
    // present singleton too; unrelated classes still fit.
    EXPECT_FALSE(mCollection.AcceptsClass(TTestSingleton::StaticClass()));
    EXPECT_FALSE(mCollection.AcceptsClass(TTestSingletonChild::StaticClass()));
    // TTestC is an ancestor of the singleton present but no singleton itself, so the limit does
    // not touch it.
    EXPECT_TRUE(mCollection.AcceptsClass(TTestC::StaticClass()));
    EXPECT_TRUE(mCollection.AcceptsClass(TTestNamed::StaticClass()));
    // Not an item class at all.
    EXPECT_FALSE(mCollection.AcceptsClass(TXCollection::StaticClass()));
}

TEST_F(XCollectionTest, ItemsWithoutDisplayTitleCannotBeCreated) {
    TXCollectionItem::Create(TTestC::StaticClass(), &mCollection);
    EXPECT_THROW(TXCollectionItem::Create(TTestUntitled::StaticClass(), &mCollection), EAbstractError);
    EXPECT_THROW(TXCollectionItem::Create(TXCollectionItem::StaticClass(), &mCollection), EAbstractError);
    // Neither failed creation left a half-made item behind; only the first TTestC remains.
    EXPECT_EQ(mCollection.Count(), 1);
    EXPECT_THROW(TXCollectionItem::Create(TXCollection::StaticClass(), &mCollection), EInvalidCast);
}

TEST_F(XCollectionTest, ItemsLeaveTheirCollectionWhenFreedAlone) {
    auto* a = TXCollectionItem::Create(TTestC::StaticClass(), &mCollection);
    auto* b = TXCollectionItem::Create(TTestD::StaticClass(), &mCollection);
    delete a;
    ASSERT_EQ(mCollection.Count(), 1);
    EXPECT_EQ(mCollection.ItemAt(0), b);
    // b stood at 1 and moved up when a left, so an index must not be kept across a deletion.
    EXPECT_EQ(b->IndexInCollection(), 0);
    EXPECT_THROW(mCollection.ItemAt(1), EListError);
    // Frees b as well, so that pointer must not be used from here on.
    mCollection.FreeItems();
    EXPECT_EQ(mCollection.Count(), 0);
}

TEST_F(XCollectionTest, ItemsLoadedReachesEveryItemAndPathsNameThePlace) {
    auto* a = static_cast<TTestNamed*>(TXCollectionItem::Create(TTestNamed::StaticClass(), &mCollection));
    auto* b = static_cast<TTestNamed*>(TXCollectionItem::Create(TTestNamed::StaticClass(), &mCollection));
    // Create alone does not call ItemLoaded: the counters would otherwise stand at 2 after this
    // call.
    mCollection.ItemsLoaded();
    EXPECT_EQ(a->loadedCalls, 1);
    EXPECT_EQ(b->loadedCalls, 1);
    // Without an owner the path starts at the class name, and an item adds its index in brackets.
    EXPECT_EQ(mCollection.GetNamePath(), "TXCollection");
    EXPECT_EQ(b->GetNamePath(), "TXCollection[1]");
}

}  // namespace
}  // namespace tovaro

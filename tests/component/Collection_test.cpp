/*
 * Checks the order, identity, ownership and change reports of TCollection and its items.
 * TClCollection overrides the Update and Notify hooks to write each call as text into its log, and
 * the tests clear that log, make a change and compare the lines. TClItem carries a single value
 * that shows what Assign copied, and TClOwner publishes a collection so that name paths have a
 * component to start from.
 */
#include <tovaro/component/Collection.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/component/Component.h>
#include <tovaro/component/Properties.h>

namespace tovaro {
namespace {

class TClItem : public TCollectionItem {
    TOVARO_CLASS(TClItem)
public:
    explicit TClItem(TCollection* c = nullptr) : TCollectionItem(c) {}
    int value = 0;
    // Takes the value from a TClItem or a descendant such as TClOtherItem, and leaves any other
    // source, null included, to the base class.
    void Assign(const TPersistent* source) override {
        if (auto* other = dynamic_cast<const TClItem*>(source)) {
            value = other->value;
            return;
        }
        TCollectionItem::Assign(source);
    }
    // Makes the protected Changed callable from tests; with false the report names this one item,
    // not the whole collection.
    void Touch() { Changed(false); }

protected:
    std::string GetDisplayName() const override { return "Item " + std::to_string(value); }
};

class TClOtherItem : public TClItem {
    TOVARO_CLASS(TClOtherItem)
public:
    using TClItem::TClItem;
};

// Records the update and notification hooks.
class TClCollection : public TOwnedCollection {
    TOVARO_CLASS(TClCollection)
public:
    explicit TClCollection(TPersistent* owner = nullptr, const TClassInfo& item = TClItem::StaticClass())
        : TOwnedCollection(owner, item) {}
    std::vector<std::string> log;

protected:
    // A null item means that the collection as a whole changed, so it must be tested before Index
    // is called.
    void Update(TCollectionItem* item) override {
        log.push_back(item ? "update " + std::to_string(item->Index()) : "update all");
    }
    // The action serves as an index into names, so the texts must keep the order of the
    // enumeration. The ID is logged because, unlike the index, it stays the same when items move.
    void Notify(TCollectionItem* item, TCollectionNotification action) override {
        static const char* names[] = {"added", "extracting", "deleting"};
        log.push_back(std::string(names[action]) + " " + std::to_string(item->ID()));
    }
};

class TClOwner : public TComponent {
    TOVARO_CLASS(TClOwner)
public:
    explicit TClOwner(TComponent* owner = nullptr) : TComponent(owner), mItems(this) {}
    // The getter is const but hands out a modifiable collection, hence the cast. Its address is
    // also what the published property below uses.
    TClCollection* Items() const { return const_cast<TClCollection*>(&mItems); }

private:
    TClCollection mItems;
};

}  // namespace

TOVARO_REGISTER_COLLECTION_ITEM(TClItem, TCollectionItem)
TOVARO_REGISTER_COLLECTION_ITEM(TClOtherItem, TClItem)
TOVARO_REGISTER_ABSTRACT(TClCollection, TOwnedCollection)
TOVARO_REGISTER_COMPONENT(TClOwner, TComponent)
TOVARO_PUBLISHED(TClOwner) { props.Collection("Items", &TClOwner::Items); }

namespace {

// The cast is unchecked, so the collection must hold TClItem or descendants. A bad index raises
// EListError in Items.
TClItem* At(TCollection& c, int i) { return static_cast<TClItem*>(c.Items(i)); }

TEST(Collection, AddInsertDeleteAndMove) {
    TClCollection c;
    auto* a = static_cast<TClItem*>(c.Add());
    auto* b = static_cast<TClItem*>(c.Add());
    auto* x = static_cast<TClItem*>(c.Insert(1));
    EXPECT_EQ(c.Count(), 3);
    EXPECT_EQ(At(c, 0), a);
    EXPECT_EQ(At(c, 1), x);
    EXPECT_EQ(At(c, 2), b);
    EXPECT_EQ(x->Collection(), &c);
    EXPECT_EQ(b->Index(), 2);

    // From a, x, b this gives x, b, a: the index is the place the item has after the move.
    a->SetIndex(2);
    EXPECT_EQ(At(c, 2), a);
    EXPECT_EQ(At(c, 0), x);
    a->SetIndex(-4);  // clamped
    EXPECT_EQ(At(c, 0), a);

    c.Delete(1);  // x
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(At(c, 1), b);
    // Two items remain, so 2 is the first index past the end.
    EXPECT_THROW(c.Delete(2), EListError);
    EXPECT_THROW(c.Items(-1), EListError);

    delete b;  // an item freed alone leaves its collection
    EXPECT_EQ(c.Count(), 1);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

TEST(Collection, IdsAreUniqueAndNeverReused) {
    TClCollection c;
    TCollectionItem* a = c.Add();
    TCollectionItem* b = c.Add();
    EXPECT_NE(a->ID(), b->ID());
    // Kept as a number because Delete frees b, and its ID could not be read afterwards.
    int bId = b->ID();
    c.Delete(1);
    TCollectionItem* d = c.Add();
    EXPECT_NE(d->ID(), bId);
    EXPECT_NE(d->ID(), a->ID());
    EXPECT_EQ(c.FindItemID(a->ID()), a);
    EXPECT_EQ(c.FindItemID(bId), nullptr);
}

TEST(Collection, UpdatesAreCountedAndReportedOnceAtTheEnd) {
    TClCollection c;
    c.Add();
    c.Add();
    c.log.clear();
    c.BeginUpdate();
    c.BeginUpdate();
    c.Add();
    At(c, 0)->Touch();
    // Moves the newest item to the front, so the Delete(1) that follows removes the item that was
    // first before.
    At(c, 2)->SetIndex(0);
    c.Delete(1);
    c.EndUpdate();
    // The inner EndUpdate only lowers the count from 2 to 1, so nothing is reported yet.
    EXPECT_EQ(std::count(c.log.begin(), c.log.end(), "update all"), 0);
    c.EndUpdate();
    EXPECT_EQ(std::count(c.log.begin(), c.log.end(), "update all"), 1);
    EXPECT_EQ(c.log.back(), "update all");
    // An EndUpdate without its BeginUpdate throws and leaves the count at 0; a negative count
    // would upset later pairs.
    EXPECT_THROW(c.EndUpdate(), EAssertionFailed);
    EXPECT_EQ(c.UpdateCount(), 0);
}

TEST(Collection, HooksSeeEachChange) {
    TClCollection c;
    TCollectionItem* a = c.Add();
    TCollectionItem* b = c.Add();
    EXPECT_EQ(c.log, (std::vector<std::string>{"added 0", "update all", "added 1", "update all"}));
    c.log.clear();
    static_cast<TClItem*>(b)->Touch();
    EXPECT_EQ(c.log, (std::vector<std::string>{"update 1"}));  // one item: the item itself
    c.log.clear();
    // A move adds or removes nothing, so Notify stays silent and only the update is logged.
    b->SetIndex(0);
    EXPECT_EQ(c.log, (std::vector<std::string>{"update all"}));
    c.log.clear();
    c.Delete(a->Index());
    EXPECT_EQ(c.log, (std::vector<std::string>{"deleting 0", "extracting 0", "update all"}));
    c.log.clear();
    // The new item gets ID 2, although just one item is left, and stands before the item with ID
    // 1.
    c.Insert(0);
    EXPECT_EQ(c.log, (std::vector<std::string>{"added 2", "update all"}));  // one update for add and move
    c.log.clear();
    c.Clear();
    // The order is now 2, 1, so Clear takes items from the end. Unlike Delete, it gives no
    // "deleting" notice.
    EXPECT_EQ(c.log, (std::vector<std::string>{"extracting 1", "extracting 2", "update all"}));
}

TEST(Collection, AssignCopiesItemsByTheTargetsItemClassInOneUpdate) {
    TClCollection source(nullptr, TClOtherItem::StaticClass());
    static_cast<TClItem*>(source.Add())->value = 4;
    static_cast<TClItem*>(source.Add())->value = 5;
    TClCollection target;
    target.Add();
    target.Add();
    target.Add();
    target.log.clear();
    target.Assign(&source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(At(target, 0)->value, 4);
    EXPECT_EQ(At(target, 1)->value, 5);
    // The items are made anew from the target's item class, so the source's TClOtherItem does not
    // carry over.
    EXPECT_EQ(At(target, 1)->ClassName(), "TClItem");
    EXPECT_EQ(std::count(target.log.begin(), target.log.end(), "update all"), 1);

    TClOwner unrelated;
    EXPECT_THROW(target.Assign(&unrelated), EConvertError);
    // The refused source is rejected before the target loses its items.
    EXPECT_EQ(target.Count(), 2);
}

TEST(Collection, ItemsMoveBetweenCollections) {
    TClCollection first;
    TClCollection second;
    TCollectionItem* item = first.Add();
    item->SetCollection(&second);
    EXPECT_EQ(first.Count(), 0);
    EXPECT_EQ(second.Items(0), item);
    item->SetCollection(nullptr);
    EXPECT_EQ(second.Count(), 0);
    EXPECT_EQ(item->Index(), -1);
    // After SetCollection(nullptr) no collection owns the item, so the test has to free it.
    delete item;
}

TEST(Collection, NamePathsAndDisplayNames) {
    TComponent form;
    form.SetName("Form1");
    // Owned by form, which frees it at the end of the test, so there is no delete here.
    auto* owner = new TClOwner(&form);
    owner->SetName("Library");
    TCollectionItem* a = owner->Items()->Add();
    auto* b = static_cast<TClItem*>(owner->Items()->Add());
    b->value = 3;
    EXPECT_EQ(owner->Items()->GetNamePath(), "Library.Items");
    EXPECT_EQ(b->GetNamePath(), "Library.Items[1]");
    EXPECT_EQ(a->GetOwner(), owner->Items());
    EXPECT_EQ(b->DisplayName(), "Item 3");
    // With no owner to ask, a collection or an item gives its class name as its path.
    TClCollection loose;
    EXPECT_EQ(loose.GetNamePath(), "TClCollection");
    TClItem free;
    EXPECT_EQ(free.GetNamePath(), "TClItem");
}

TEST(Collection, ItemClassMustBeACollectionItem) {
    EXPECT_THROW(TCollection(TComponent::StaticClass()), EAssertionFailed);
}

}  // namespace
}  // namespace tovaro

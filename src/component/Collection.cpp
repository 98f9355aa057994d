/*
 * Keeps an ordered list of items in step with each item's back pointer, and reports changes
 * through virtual hooks. Items join through InsertItem and leave through RemoveItem, whether the
 * collection or the item starts the move; even freeing an item ends in RemoveItem, called by its
 * destructor. Both call Notify and then Changed, which stays silent while the shared update count
 * is above 0. Operations of several steps hold a TUpdateGuard so that their steps end in one
 * Update.
 */
#include <tovaro/component/Collection.h>

#include <algorithm>
#include <exception>
#include <memory>

#include <tovaro/base/Assert.h>
#include <tovaro/component/Properties.h>

namespace tovaro {

namespace {

// Ends an update also when an item's constructor or assignment raises; while unwinding, the
// update hook is not run (it could raise a second exception).
class TUpdateGuard {
public:
    explicit TUpdateGuard(TCollection& c) : mCollection(c), mExceptions(std::uncaught_exceptions()) {
        mCollection.BeginUpdate();
    }
    ~TUpdateGuard() noexcept(false) {
        // Comparing with the count at construction, rather than with 0, lets a guard made during
        // some other unwinding still end its update normally.
        if (std::uncaught_exceptions() > mExceptions) mCollection.AbandonUpdate();
        else mCollection.EndUpdate();
    }

private:
    TCollection& mCollection;
    int mExceptions;
};

}  // namespace

TOVARO_REGISTER_COLLECTION_ITEM(TCollectionItem, TPersistent)
TOVARO_REGISTER_ABSTRACT(TCollection, TPersistent)
TOVARO_REGISTER_ABSTRACT(TOwnedCollection, TCollection)

// ---- TCollectionItem ----

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
    if (mCollection) mCollection->RemoveItem(this);
}

// A real move gives the item a new ID from the target's counter; naming the current collection
// again keeps both ID and position.
void TCollectionItem::SetCollection(TCollection* collection) {
    if (collection == mCollection) return;
    if (mCollection) mCollection->RemoveItem(this);
    if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
    if (!mCollection) return -1;
    auto& items = mCollection->mItems;
    return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index) {
    int current = Index();
    if (current < 0) return;
    auto& items = mCollection->mItems;
    index = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
    if (index == current) return;
    // The index means the final position, so it applies to the list after the erase: moving A to 2
    // in A B C D gives B C A D.
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
    Changed(true);
}

void TCollectionItem::SetDisplayName(const std::string&) { Changed(false); }

std::string TCollectionItem::GetDisplayName() const { return ClassName(); }

void TCollectionItem::Changed(bool allItems) {
    if (mCollection && mCollection->mUpdateCount == 0) mCollection->Update(allItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() const { return mCollection; }

std::string TCollectionItem::GetNamePath() const {
    if (!mCollection) return ClassName();
    return mCollection->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

// ---- TCollection ----

TCollection::TCollection(const TClassInfo& itemClass) : mItemClass(&itemClass) {
    Assert(itemClass.InheritsFrom(TCollectionItem::StaticClass()),
           "TCollection: the item class must derive from TCollectionItem");
}

TCollection::~TCollection() {
    // Derived hooks are gone by now; no update is reported for the items freed here.
    mUpdateCount = 1;
    while (!mItems.empty()) delete mItems.back();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return mItems[static_cast<std::size_t>(index)];
}

void TCollection::SetItems(int index, const TCollectionItem* value) { Items(index)->Assign(value); }

TCollectionItem* TCollection::Add() {
    // Built free first and then inserted, so Notify(cnAdded) sees the finished item.
    std::unique_ptr<TObject> object = mItemClass->Create(nullptr);
    auto* item = dynamic_cast<TCollectionItem*>(object.get());
    Assert(item != nullptr, "TCollection.Add: the item class factory made no item");
    // The pointer keeps ownership until InsertItem returns: if a hook raises, the item is
    // destroyed and its destructor takes it off the list again.
    InsertItem(item);
    object.release();
    return item;
}

TCollectionItem* TCollection::Insert(int index) {
    TUpdateGuard update(*this);
    TCollectionItem* item = Add();
    // The new item is already counted, so clamping to the last position equals the old Count():
    // with 3 items, Insert(9) ends at index 3.
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index) {
    TCollectionItem* item = Items(index);
    // Sent while the item is still whole; the delete then brings cnExtracting from the base
    // destructor, when the derived parts are gone.
    Notify(item, cnDeleting);
    delete item;
}

void TCollection::Clear() {
    if (mItems.empty()) return;
    // Each delete shortens the list through RemoveItem, which is what ends the loop. Items freed
    // here announce cnExtracting but not cnDeleting.
    TUpdateGuard update(*this);
    while (!mItems.empty()) delete mItems.back();
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : mItems)
        if (item->mID == id) return item;
    return nullptr;
}

void TCollection::BeginUpdate() { ++mUpdateCount; }

void TCollection::EndUpdate() {
    Assert(mUpdateCount > 0, "TCollection.EndUpdate: BeginUpdate expected");
    // Nested updates only count down: from 2 to 1 nothing is reported, from 1 to 0 Update(nullptr)
    // runs, even if nothing changed.
    --mUpdateCount;
    Changed();
}

void TCollection::AbandonUpdate() {
    if (mUpdateCount > 0) --mUpdateCount;
}

void TCollection::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Clear would otherwise free the very items about to be copied.
    if (other == this) return;
    TUpdateGuard update(*this);
    Clear();
    for (TCollectionItem* item : other->mItems) Add()->Assign(item);
}

std::string TCollection::GetNamePath() const {
    const TPersistent* owner = GetOwner();
    if (!owner) return ClassName();
    std::string ownerPath = owner->GetNamePath();
    if (ownerPath.empty()) return ClassName();
    // The owner stores no name for the collection, so the property is found by comparing each
    // published object value with this one.
    for (const TPropertyInfo* p : PublishedProperties(*owner)) {
        if (p->Kind() != pkCollection && p->Kind() != pkObject) continue;
        if (p->GetObject(*owner) == this) return ownerPath + "." + p->Name();
    }
    return ClassName();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed() {
    if (mUpdateCount == 0) Update(nullptr);
}

// Expects an item that is in no collection. The back pointer and ID are set before Notify, so a
// handler can already use Index() and ID().
void TCollection::InsertItem(TCollectionItem* item) {
    mItems.push_back(item);
    item->mCollection = this;
    item->mID = mNextID++;
    Notify(item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
    // Comes before the erase, so a handler still finds the item at its old index; Update runs only
    // once it is gone.
    Notify(item, cnExtracting);
    auto it = std::find(mItems.begin(), mItems.end(), item);
    if (it != mItems.end()) mItems.erase(it);
    item->mCollection = nullptr;
    Changed();
}

}  // namespace tovaro

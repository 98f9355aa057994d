// TCollection, TCollectionItem and TOwnedCollection: ordered lists of persistent items of one
// item class, published as one property and stored as `<item ... end>`.
//
// A collection owns its items: it creates them (Add, Insert) through the item class's virtual
// constructor and frees them (Delete, Clear, its own destruction). An item freed on its own
// removes itself from its collection first. The collection itself belongs to the object that
// publishes it (normally a std::unique_ptr member); a TOwnedCollection also knows that object, for
// name paths ("Form1.Library.Materials[2]") and for the change reporting of its owner's class.
//
// Changes are batched: BeginUpdate/EndUpdate are counted, and while the count is above 0 no update
// hook fires; the EndUpdate that brings it to 0 calls Update(nullptr) once ("everything changed").
//
// Item classes register a virtual constructor taking the collection:
//   class TFooItem : public TCollectionItem { TOVARO_CLASS(TFooItem)
//   public: explicit TFooItem(TCollection* collection); };
//   TOVARO_REGISTER_COLLECTION_ITEM(TFooItem, TCollectionItem)     // in exactly one .cpp
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tovaro/base/Classes.h>

namespace tovaro {

class TCollection;

enum TCollectionNotification : std::uint8_t { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
    TOVARO_CLASS(TCollectionItem)
public:
    // With a collection, the item is appended to it and the collection owns it.
    explicit TCollectionItem(TCollection* collection = nullptr);
    ~TCollectionItem() override;

    TCollection* Collection() const { return mCollection; }
    // Moves the item from its collection (if any) to the end of another (or to none; the caller
    // then owns it).
    void SetCollection(TCollection* collection);
    // Position in the collection, -1 without one.
    int Index() const;
    // Moves the item within its collection; the index is clamped to the valid range. Reports a
    // change of the whole collection.
    virtual void SetIndex(int index);
    // Unique within the collection for its lifetime; never reused.
    int ID() const { return mID; }

    std::string DisplayName() const { return GetDisplayName(); }
    virtual void SetDisplayName(const std::string& value);

    TPersistent* GetOwner() const override;
    // "<collection path>[<index>]", or the class name without a collection.
    std::string GetNamePath() const override;

protected:
    // The class name unless overridden.
    virtual std::string GetDisplayName() const;
    // Tells the collection this item (allItems false) or the whole collection changed, unless
    // the collection is inside BeginUpdate/EndUpdate.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* mCollection = nullptr;
    int mID = 0;
};

class TCollection : public TPersistent {
    TOVARO_CLASS(TCollection)
public:
    // Raises EAssertionFailed when itemClass does not derive from TCollectionItem.
    explicit TCollection(const TClassInfo& itemClass);
    ~TCollection() override;

    const TClassInfo& ItemClass() const { return *mItemClass; }
    int Count() const { return static_cast<int>(mItems.size()); }
    // Raises EListError for an index out of range.
    TCollectionItem* Items(int index) const;
    // Items(index)->Assign(value).
    void SetItems(int index, const TCollectionItem* value);

    // A new item of the item class at the end.
    TCollectionItem* Add();
    // A new item at index (clamped to 0..Count()).
    TCollectionItem* Insert(int index);
    // Frees the item at index; EListError when out of range.
    void Delete(int index);
    // Frees every item; one update at the end.
    void Clear();
    TCollectionItem* FindItemID(int id) const;

    void BeginUpdate();
    // Raises EAssertionFailed ("TCollection.EndUpdate: BeginUpdate expected") when unbalanced.
    void EndUpdate();
    int UpdateCount() const { return mUpdateCount; }
    // Ends an update without running the hook: for error paths that unwind through an update.
    void AbandonUpdate();

    // From another collection: replaces the items by new ones of this item class, each assigned
    // from the source item, in one update. Anything else: the persistent default.
    void Assign(const TPersistent* source) override;
    // "<owner path>.<property name>" when the owner publishes this collection, else the class name.
    std::string GetNamePath() const override;

protected:
    // The update hook: item is the changed item, or null when the whole collection changed
    // (items added, removed, moved, or the end of an update).
    virtual void Update(TCollectionItem* item);
    // Told before an item leaves and after one arrives.
    virtual void Notify(TCollectionItem* item, TCollectionNotification action);
    // Update(nullptr) unless inside BeginUpdate/EndUpdate.
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    const TClassInfo* mItemClass;
    std::vector<TCollectionItem*> mItems;  // owned
    int mUpdateCount = 0;
    int mNextID = 0;
};

// A collection that knows the object publishing it.
class TOwnedCollection : public TCollection {
    TOVARO_CLASS(TOwnedCollection)
public:
    TOwnedCollection(TPersistent* owner, const TClassInfo& itemClass)
        : TCollection(itemClass), mOwner(owner) {}
    TPersistent* Owner() const { return mOwner; }
    TPersistent* GetOwner() const override { return mOwner; }

private:
    TPersistent* mOwner;
};

}  // namespace tovaro

#define TOVARO_REGISTER_COLLECTION_ITEM(Name, Parent)                                        \
    TOVARO_REGISTER_CLASS_FACTORY(Name, Parent,                                              \
                                  [](::tovaro::TObject* collection) -> ::tovaro::TObject* {  \
                                      return new Name(                                       \
                                          ::tovaro::CheckedCast<::tovaro::TCollection>(collection)); \
                                  })

// Polymorphic collections: an ordered list of items whose classes may differ, each found by class
// name in a process-wide registry when a stored collection is read back. Scene objects carry their
// behaviours and effects in such collections.
//
// A collection owns its items and frees them with itself; an item created with a collection
// appends itself to it, and an item freed on its own removes itself first. The collection belongs
// to the object that created it (a scene object holds it in a std::unique_ptr).
//
// Stored form, in the tagged binary encoding of TBinaryWriter: the item count, then per item its
// class (the class name as a string the first time the class occurs, afterwards the class's
// position among the names already written, as an integer) followed by the item's own data.
//
// Item classes derive from TXCollectionItem and register a virtual constructor taking the
// collection (TOVARO_REGISTER_XCOLLECTION_ITEM); a class that stored collections may name is also
// put in the item registry with RegisterXCollectionItemClass.
#pragma once

#include <string>
#include <vector>

#include <tovaro/base/Classes.h>

namespace tovaro {

class TXCollection;
class TVirtualWriter;
class TVirtualReader;

class TXCollectionItem : public TPersistent {
    TOVARO_CLASS(TXCollectionItem)
public:
    // With a collection, the item is appended to it and belongs to it. Construct through Create
    // so that the name starts as the class's display title.
    explicit TXCollectionItem(TXCollection* owner);
    ~TXCollectionItem() override;

    // Creates an item of itemClass (which must derive from TXCollectionItem) in owner, or free when
    // owner is null, and names it after its display title. A class without a display title
    // raises EAbstractError and leaves the collection as it was.
    static TXCollectionItem* Create(const TClassInfo& itemClass, TXCollection* owner);

    TXCollection* Owner() const { return mOwner; }
    // Position in the owner's list, -1 without owner.
    int IndexInCollection() const;

    const std::string& Name() const { return mName; }
    virtual void SetName(const std::string& name);

    // The item's own stored data. The base writes version 0 and the name.
    virtual void WriteItemData(TVirtualWriter& writer) const;
    // Reads what WriteItemData wrote; a version other than 0 is an assertion failure.
    virtual void ReadItemData(TVirtualReader& reader);
    // Called after the object that carries the collection has been read from a description.
    virtual void ItemLoaded() {}

    // What the class says of itself (answers of the class, whatever the instance). Every
    // concrete item class supplies DisplayTitle; the base raises EAbstractError.
    virtual std::string DisplayTitle() const;
    virtual std::string DisplayDescription() const { return DisplayTitle(); }
    virtual std::string Category() const { return {}; }
    // True when one collection may hold at most one item of the class (descendants included).
    virtual bool IsSingleton() const { return false; }

    // From another item: the name. Otherwise the persistent default.
    void Assign(const TPersistent* source) override;
    TPersistent* GetOwner() const override;
    // "<collection path>[<index>]".
    std::string GetNamePath() const override;

private:
    friend class TXCollection;
    TXCollection* mOwner;
    std::string mName;
};

// An ordered list of items of different classes, owning them and stored with their class names.
class TXCollection : public TPersistent {
    TOVARO_CLASS(TXCollection)
public:
    explicit TXCollection(TPersistent* owner);
    ~TXCollection() override;

    TPersistent* Owner() const { return mOwner; }
    TPersistent* GetOwner() const override { return mOwner; }
    // The class name, or "<owner path>.XCollection" when the owner has a path.
    std::string GetNamePath() const override;

    int Count() const { return static_cast<int>(mItems.size()); }
    // Raises EListError for an index out of range.
    TXCollectionItem* ItemAt(int index) const;

    // The class every item must descend from.
    virtual const TClassInfo& BaseItemClass() const;
    // Whether an item of itemClass may join: a singleton class may occur once, and nothing may
    // descend from a singleton class already present.
    virtual bool AcceptsClass(const TClassInfo& itemClass) const;

    // Frees every item.
    void FreeItems();

    void WriteItems(TVirtualWriter& writer) const;
    // Replaces the items by the stored ones. Malformed data (an unknown class name, which is an
    // assertion failure naming the class; a class index not yet written, EListError; a class
    // this collection does not accept, EReadError; truncated data, EReadError) leaves the
    // collection empty.
    void ReadItems(TVirtualReader& reader);
    // The stored form as bytes, for the binary properties of scene objects.
    std::string SaveItemsToString() const;
    void LoadItemsFromString(const std::string& data);

    // ItemLoaded of every item, in order.
    void ItemsLoaded();

    // From a collection of exactly this class: replaces the items by copies (same classes,
    // assigned from the source items). Null: frees the items. Anything else: the persistent
    // default, which fails for unrelated classes.
    void Assign(const TPersistent* source) override;

private:
    friend class TXCollectionItem;
    TPersistent* mOwner;
    std::vector<TXCollectionItem*> mItems;  // owned
};

// The item class registry consulted when a stored collection is read. Registering a class twice
// is harmless; only classes derived from TXCollectionItem are accepted (assertion otherwise).
void RegisterXCollectionItemClass(const TClassInfo& itemClass);
void UnregisterXCollectionItemClass(const TClassInfo& itemClass);
// The first registered class whose name equals name exactly (case-sensitive), or null.
const TClassInfo* FindItemClass(const std::string& name);

}  // namespace tovaro

#define TOVARO_REGISTER_XCOLLECTION_ITEM(Name, Parent)                                        \
    TOVARO_REGISTER_CLASS_FACTORY(Name, Parent,                                               \
                                  [](::tovaro::TObject* owner) -> ::tovaro::TObject* {        \
                                      return new Name(                                        \
                                          ::tovaro::CheckedCast<::tovaro::TXCollection>(owner)); \
                                  })

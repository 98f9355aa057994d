/*
 * Keeps ordered lists of items of mixed classes, writes them to a tagged binary stream and
 * rebuilds them from it by class name. Items add themselves to their collection on construction
 * and take themselves out on destruction, so both classes edit the same list. Reading looks each
 * stored name up in a process-wide registry, checks that the collection accepts the class, creates
 * the item and lets it read its own data. A class must therefore be registered before a stored
 * collection naming it is read. A read or copy that fails partway empties the collection rather
 * than leaving it half filled.
 */
#include <tovaro/base/XCollection.h>

#include <algorithm>
#include <memory>

#include <tovaro/base/Assert.h>
#include <tovaro/base/PersistentClasses.h>
#include <tovaro/base/Streams.h>

namespace tovaro {

namespace {

// A static inside the function is built on first use, so classes can register during static
// initialisation whatever order the modules start in. It holds pointers only, so a class info must
// outlive its entry.
std::vector<const TClassInfo*>& ItemRegistry() {
    static std::vector<const TClassInfo*> registry;
    return registry;
}

// Asks the class itself: a free prototype answers the class-level questions. Null for a class
// without virtual constructor.
std::unique_ptr<TXCollectionItem> Prototype(const TClassInfo& itemClass) {
    if (!itemClass.factory || !itemClass.InheritsFrom(TXCollectionItem::StaticClass())) return nullptr;
    // Without an owner the prototype joins no list, so asking a question never changes a
    // collection.
    std::unique_ptr<TObject> object = itemClass.Create(nullptr);
    auto* item = dynamic_cast<TXCollectionItem*>(object.get());
    if (!item) return nullptr;
    // Ownership moves only once the cast has succeeded; until then the first pointer frees the
    // object.
    object.release();
    return std::unique_ptr<TXCollectionItem>(item);
}

}  // namespace

// The item factory hands its owner argument to the constructor as the collection, which is how
// creating through the class info also appends to the list.
TOVARO_REGISTER_XCOLLECTION_ITEM(TXCollectionItem, TPersistent)
TOVARO_REGISTER_ABSTRACT(TXCollection, TPersistent)

// ---- TXCollectionItem ----

TXCollectionItem::TXCollectionItem(TXCollection* owner) : mOwner(owner) {
    if (mOwner) mOwner->mItems.push_back(this);
}

TXCollectionItem::~TXCollectionItem() {
    // FreeItems clears the owner beforehand, so this removal runs only for items freed on their
    // own. The remaining items keep their order, but those behind move down one index.
    if (mOwner) {
        auto& items = mOwner->mItems;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
}

TXCollectionItem* TXCollectionItem::Create(const TClassInfo& itemClass, TXCollection* owner) {
    if (!itemClass.InheritsFrom(TXCollectionItem::StaticClass()))
        throw EInvalidCast("Class " + itemClass.Name() + " is not a collection item class");
    // With an owner given, the new item is already in the list when this returns.
    std::unique_ptr<TObject> object = itemClass.Create(owner);
    auto* item = dynamic_cast<TXCollectionItem*>(object.get());
    Assert(item != nullptr, "TXCollectionItem.Create: the class factory made no item");
    // Until named the item is only held here; freeing it on failure takes it out of owner again.
    std::unique_ptr<TXCollectionItem> guard(item);
    object.release();
    item->SetName(item->DisplayTitle());
    return guard.release();
}

int TXCollectionItem::IndexInCollection() const {
    if (!mOwner) return -1;
    const auto& items = mOwner->mItems;
    auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TXCollectionItem::SetName(const std::string& name) { mName = name; }

void TXCollectionItem::WriteItemData(TVirtualWriter& writer) const {
    writer.PutInteger(0);
    writer.PutText(mName);
}

void TXCollectionItem::ReadItemData(TVirtualReader& reader) {
    const int32_t version = reader.GetInteger();
    if (version != 0)
        AssertionFailed(ClassName() + ".ReadItemData: unknown item version " + std::to_string(version));
    SetName(reader.GetText());
}

std::string TXCollectionItem::DisplayTitle() const {
    throw EAbstractError(ClassName() + " supplies no DisplayTitle");
}

void TXCollectionItem::Assign(const TPersistent* source) {
    if (auto* item = dynamic_cast<const TXCollectionItem*>(source)) {
        // Only the name is copied; the item stays in its own collection at its own position. Going
        // through the virtual SetName lets descendants see the change.
        SetName(item->mName);
        return;
    }
    TPersistent::Assign(source);
}

TPersistent* TXCollectionItem::GetOwner() const { return mOwner; }

std::string TXCollectionItem::GetNamePath() const {
    if (!mOwner) return TPersistent::GetNamePath();
    // With an owner path of "Scene.Cube" the first item gives "Scene.Cube.XCollection[0]". The
    // index is looked up on each call, so the path changes when earlier items go.
    return mOwner->GetNamePath() + "[" + std::to_string(IndexInCollection()) + "]";
}

// ---- TXCollection ----

TXCollection::TXCollection(TPersistent* owner) : mOwner(owner) {}

TXCollection::~TXCollection() { FreeItems(); }

std::string TXCollection::GetNamePath() const {
    if (mOwner) {
        std::string ownerPath = mOwner->GetNamePath();
        if (!ownerPath.empty()) return ownerPath + ".XCollection";
    }
    return ClassName();
}

TXCollectionItem* TXCollection::ItemAt(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return mItems[static_cast<size_t>(index)];
}

const TClassInfo& TXCollection::BaseItemClass() const { return TXCollectionItem::StaticClass(); }

bool TXCollection::AcceptsClass(const TClassInfo& itemClass) const {
    std::unique_ptr<TXCollectionItem> prototype = Prototype(itemClass);
    if (!prototype) return false;
    // The singleton rule is checked in both directions: here a singleton newcomer is refused if an
    // item of its class or a descendant is present, and below any newcomer is refused if it
    // descends from a singleton already there.
    if (prototype->IsSingleton()) {
        for (const TXCollectionItem* item : mItems)
            if (item->InheritsFrom(itemClass)) return false;
    }
    for (const TXCollectionItem* item : mItems)
        if (item->IsSingleton() && itemClass.InheritsFrom(item->ClassType())) return false;
    return true;
}

void TXCollection::FreeItems() {
    // Items are told they have no owner first, so that freeing them does not edit the list
    // being walked.
    std::vector<TXCollectionItem*> items;
    items.swap(mItems);
    for (TXCollectionItem* item : items) {
        item->mOwner = nullptr;
        delete item;
    }
}

void TXCollection::WriteItems(TVirtualWriter& writer) const {
    writer.PutInteger(Count());
    // Names are numbered in order of first appearance. Items of classes A, B, A are written as 3,
    // "A", data, "B", data, 0, data.
    std::vector<const TClassInfo*> classes;
    for (const TXCollectionItem* item : mItems) {
        const TClassInfo* cls = &item->ClassType();
        auto it = std::find(classes.begin(), classes.end(), cls);
        if (it == classes.end()) {
            writer.PutText(cls->Name());
            classes.push_back(cls);
        } else {
            writer.PutInteger(static_cast<int32_t>(it - classes.begin()));
        }
        item->WriteItemData(writer);
    }
}

void TXCollection::ReadItems(TVirtualReader& reader) {
    // Emptying first also means the singleton checks below see only items from this stream.
    FreeItems();
    try {
        std::vector<const TClassInfo*> classes;
        const int32_t n = reader.GetInteger();
        // A count of zero or less creates no items and leaves the collection empty.
        for (int32_t i = 0; i < n; ++i) {
            const TClassInfo* cls;
            // The tag tells the two forms apart without consuming anything: a string introduces a
            // new class, anything else is read as an index into the names seen so far.
            const uint8_t tag = reader.PeekTag();
            if (tag == vaString || tag == vaLString) {
                const std::string name = reader.GetText();
                cls = FindItemClass(name);
                if (!cls)
                    AssertionFailed("Class " + name +
                                    " unknown. The module that declares and registers it must be "
                                    "linked into the program.");
                // Must append in the same order as WriteItems, or later indexes would pick the
                // wrong class.
                classes.push_back(cls);
            } else {
                const int32_t index = reader.GetInteger();
                if (index < 0 || index >= static_cast<int32_t>(classes.size()))
                    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
                cls = classes[static_cast<size_t>(index)];
            }
            // A stored list is held to what adding from code is: a stored name must not smuggle
            // an item of a foreign class (an effect among behaviours) into a collection whose
            // users rely on the class, nor a second item of a class that may occur once.
            if (!cls->InheritsFrom(BaseItemClass()) || !AcceptsClass(*cls)) {
                // The base check is called explicitly to choose the message: it applies the
                // singleton rule without the restrictions a descendant may add in its override.
                if (cls->InheritsFrom(BaseItemClass()) && !TXCollection::AcceptsClass(*cls))
                    throw EReadError("Class " + cls->Name() + " may occur only once in " + ClassName());
                throw EReadError("Class " + cls->Name() + " cannot be an item of " + ClassName());
            }
            // The item is in the list before its data is read, so if reading throws, the handler
            // below frees it with the others.
            TXCollectionItem::Create(*cls, this)->ReadItemData(reader);
        }
    } catch (...) {
        FreeItems();
        throw;
    }
}

std::string TXCollection::SaveItemsToString() const {
    TStringStream stream;
    {
        TBinaryWriter writer(stream);
        WriteItems(writer);
        // Flushed before the string is taken, so nothing is left behind in the writer.
        writer.Flush();
    }
    return stream.DataString();
}

void TXCollection::LoadItemsFromString(const std::string& data) {
    TStringStream stream(data);
    TBinaryReader reader(stream);
    ReadItems(reader);
}

void TXCollection::ItemsLoaded() {
    // Indexing and rereading the size keeps the loop valid if an ItemLoaded appends items; those
    // are then called too.
    for (size_t i = 0; i < mItems.size(); ++i) mItems[i]->ItemLoaded();
}

void TXCollection::Assign(const TPersistent* source) {
    if (!source) {
        FreeItems();
        return;
    }
    // Requires the identical class, not a descendant, which also makes the static_cast valid.
    if (&source->ClassType() == &ClassType()) {
        auto* other = static_cast<const TXCollection*>(source);
        // Without this test, assigning a collection to itself would free the items it is about to
        // copy.
        if (other == this) return;
        FreeItems();
        mItems.reserve(other->mItems.size());
        try {
            // Each copy is made from the source item's actual class, then its virtual Assign
            // replaces the display title with the source's name and copies whatever the class
            // adds.
            for (const TXCollectionItem* item : other->mItems)
                TXCollectionItem::Create(item->ClassType(), this)->Assign(item);
        } catch (...) {
            FreeItems();
            throw;
        }
        return;
    }
    TPersistent::Assign(source);
}

// ---- Registry ----

void RegisterXCollectionItemClass(const TClassInfo& itemClass) {
    Assert(itemClass.InheritsFrom(TXCollectionItem::StaticClass()),
           "RegisterXCollectionItemClass: a TXCollectionItem class expected");
    auto& registry = ItemRegistry();
    if (std::find(registry.begin(), registry.end(), &itemClass) == registry.end())
        registry.push_back(&itemClass);
}

void UnregisterXCollectionItemClass(const TClassInfo& itemClass) {
    auto& registry = ItemRegistry();
    registry.erase(std::remove(registry.begin(), registry.end(), &itemClass), registry.end());
}

const TClassInfo* FindItemClass(const std::string& name) {
    // Should two registered classes share a name, the one registered earlier is found.
    for (const TClassInfo* cls : ItemRegistry())
        if (name == cls->name) return cls;
    return nullptr;
}

}  // namespace tovaro

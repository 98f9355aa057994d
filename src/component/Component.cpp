#include <tovaro/component/Component.h>

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include <tovaro/base/Assert.h>
#include <tovaro/component/Properties.h>

namespace tovaro {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// Searched from the end: components mostly leave in the reverse order of their arrival (an
// owner frees the last inserted first), which makes freeing n of them linear.
void Erase(std::vector<TComponent*>& list, TComponent* item) {
    auto it = std::find(list.rbegin(), list.rend(), item);
    if (it != list.rend()) list.erase(std::next(it).base());
}

// Below this many owned components a scan costs little (filling such an owner name by name stays
// within a few thousand comparisons) and no memory: a rotorcraft owns 17, and a scene holds
// thousands of owners of that size.
constexpr std::size_t kNameIndexFrom = 64;

}  // namespace

bool IsValidIdent(const std::string& name) {
    if (name.empty() || !IsIdentStart(name[0])) return false;
    return std::all_of(name.begin() + 1, name.end(), IsIdentChar);
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::uint64_t SameTextHash(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : text) h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
    return h;
}

// Owned components by name under the names' own comparison (ASCII case folded). The key is the
// component's own name, so the table holds pointers only: open addressing, linear probing,
// at most half full, deletion by shifting back the entries that follow.
class TComponent::TNameIndex {
public:
    explicit TNameIndex(std::size_t expected) : mSlots(SlotsFor(expected), nullptr) {}

    TComponent* Find(const std::string& name) const {
        for (std::size_t i = Home(name);; i = Next(i)) {
            TComponent* c = mSlots[i];
            if (!c || SameText(c->mName, name)) return c;
        }
    }

    // False, and nothing inserted, when a component of the same name is there already.
    bool Insert(TComponent* component) {
        if (2 * (mUsed + 1) > mSlots.size()) Grow();
        std::size_t i = Home(component->mName);
        for (; mSlots[i]; i = Next(i))
            if (SameText(mSlots[i]->mName, component->mName)) return false;
        mSlots[i] = component;
        ++mUsed;
        return true;
    }

    // Under the component's current name, and only that very component.
    void Erase(const TComponent* component) {
        std::size_t i = Home(component->mName);
        for (; mSlots[i] != component; i = Next(i))
            if (!mSlots[i]) return;
        mSlots[i] = nullptr;
        --mUsed;
        for (std::size_t j = Next(i); mSlots[j]; j = Next(j)) {
            const std::size_t home = Home(mSlots[j]->mName);
            // The entry at j may move to the hole at i when its home is not in (i, j], cyclically.
            const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (stays) continue;
            mSlots[i] = mSlots[j];
            mSlots[j] = nullptr;
            i = j;
        }
    }

private:
    static std::size_t SlotsFor(std::size_t count) {
        std::size_t slots = 16;
        while (slots < 2 * count + 2) slots *= 2;
        return slots;
    }
    std::size_t Home(const std::string& name) const {
        const std::uint64_t h = SameTextHash(name);
        return static_cast<std::size_t>(h ^ (h >> 29)) & (mSlots.size() - 1);
    }
    std::size_t Next(std::size_t i) const { return (i + 1) & (mSlots.size() - 1); }
    void Grow() {
        std::vector<TComponent*> old(mSlots.size() * 2, nullptr);
        old.swap(mSlots);
        for (TComponent* c : old) {
            if (!c) continue;
            std::size_t i = Home(c->mName);
            while (mSlots[i]) i = Next(i);
            mSlots[i] = c;
        }
    }

    std::vector<TComponent*> mSlots;
    std::size_t mUsed = 0;
};

struct TComponent::TLinks {
    std::vector<TComponent*> components;   // owned, in insertion order
    std::vector<TComponent*> freeNotifies;  // linked both ways, not owned
    std::vector<TComponent*> relays;        // owned components that listen or own listeners
    // Made by the first look-up among many components and kept in step afterwards. Absent while
    // two owned components share a name (a widened ValidateRename may allow it): the look-up
    // then scans in order, so the first one wins.
    std::unique_ptr<TNameIndex> names;
};

TOVARO_REGISTER_COMPONENT(TComponent, TPersistent)

// The name is stored in the header of the component's block, not as a property.
TOVARO_PUBLISHED(TComponent) {
    props.String("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
    props.Integer("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

TComponent::TComponent(TComponent* owner) {
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Reached directly by `delete` when nobody ran the orderly step; then the receivers get the
    // pointer only for comparison. Links made by the derived destructors are dropped here too.
    TComponent::BeforeDestruction();
    SendRemoveNotifications();
    DestroyComponents();
    if (mOwner) DetachFromOwner(!mRemovalAnnounced);
}

void TComponent::Free() {
    BeforeDestruction();
    delete this;
}

void TComponent::BeforeDestruction() {
    if (mBeforeDestructionDone) return;
    mBeforeDestructionDone = true;
    Destroying();
    SendRemoveNotifications();
    // Siblings that hold a pointer to this component without a free-notification link learn of
    // its end from the owner's broadcast, also while the owner itself is being destroyed.
    if (mOwner && !mRemovalAnnounced) {
        mRemovalAnnounced = true;
        mOwner->Notification(this, opRemove);
    }
}

void TComponent::SendRemoveNotifications() {
    while (!FreeLinks().empty()) {
        TComponent* other = FreeLinks().back();
        mLinks->freeNotifies.pop_back();
        DropLinksIfEmpty();
        other->RemoveNotification(this);
        other->Notification(this, opRemove);
    }
}

void TComponent::DetachFromOwner(bool announce) {
    TComponent* owner = mOwner;
    if (announce) owner->Notification(this, opRemove);
    owner->EraseOwned(this);
    mOwner = nullptr;
    mRemovalAnnounced = false;
}

void TComponent::EraseOwned(TComponent* component) {
    Erase(mLinks->components, component);
    UnindexName(component);
    if (component->Relays()) RemoveRelay(component);
    if (mLinks->components.empty()) mLinks->names.reset();
    DropLinksIfEmpty();
}

namespace {
const std::vector<TComponent*> kNoComponents;
}  // namespace

const std::vector<TComponent*>& TComponent::Owned() const { return mLinks ? mLinks->components : kNoComponents; }
const std::vector<TComponent*>& TComponent::FreeLinks() const { return mLinks ? mLinks->freeNotifies : kNoComponents; }
const std::vector<TComponent*>& TComponent::RelayList() const { return mLinks ? mLinks->relays : kNoComponents; }

TComponent::TLinks& TComponent::Links() const {
    if (!mLinks) mLinks = std::make_unique<TLinks>();
    return *mLinks;
}

void TComponent::DropLinksIfEmpty() {
    // Every walk over these lists goes by index through the accessors, so the block may go while
    // a walk is under way.
    if (mLinks && mLinks->components.empty() && mLinks->freeNotifies.empty() && mLinks->relays.empty() &&
        !mLinks->names)
        mLinks.reset();
}

bool TComponent::Relays() const { return mListens || !RelayList().empty(); }

void TComponent::AddRelay(TComponent* component) {
    const bool relayed = Relays();
    Links().relays.push_back(component);
    if (Owned().empty() || Owned().back() != component) SortRelays();
    if (!relayed && mOwner) mOwner->AddRelay(this);
}

void TComponent::RemoveRelay(TComponent* component) {
    if (!mLinks) return;
    const bool relayed = Relays();
    Erase(mLinks->relays, component);
    if (relayed && !Relays() && mOwner) mOwner->RemoveRelay(this);
}

void TComponent::SortRelays() {
    if (!mLinks) return;
    auto& relays = mLinks->relays;
    relays.clear();
    for (TComponent* c : mLinks->components)
        if (c->Relays()) relays.push_back(c);
}

void TComponent::ListenToOwner() {
    if (mListens) return;
    const bool relayed = Relays();
    mListens = true;
    if (!relayed && mOwner) mOwner->AddRelay(this);
}

TComponent* TComponent::FindIndexed(const std::string& name, bool& indexed) const {
    indexed = false;
    if (Owned().size() < kNameIndexFrom) return nullptr;
    auto& names = mLinks->names;
    if (!names) {
        auto made = std::make_unique<TNameIndex>(mLinks->components.size());
        for (TComponent* c : mLinks->components)
            if (!c->mName.empty() && !made->Insert(c)) return nullptr;
        names = std::move(made);
    }
    indexed = true;
    return names->Find(name);
}

void TComponent::IndexName(TComponent* component) {
    if (!mLinks || !mLinks->names || component->mName.empty()) return;
    // Two components of one name: the index cannot say which comes first; scan until one goes.
    if (!mLinks->names->Insert(component)) mLinks->names.reset();
}

void TComponent::UnindexName(const TComponent* component) {
    if (!mLinks || !mLinks->names || component->mName.empty()) return;
    mLinks->names->Erase(component);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return Owned()[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (!mOwner) return -1;
    auto& list = mOwner->Owned();
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TComponent::SetComponentIndex(int index) {
    if (!mOwner) return;
    auto& list = mOwner->mLinks->components;
    int current = ComponentIndex();
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (index == current) return;
    list.erase(list.begin() + current);
    list.insert(list.begin() + index, this);
    if (Relays()) mOwner->SortRelays();
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    bool indexed = false;
    TComponent* found = FindIndexed(name, indexed);
    if (indexed) return found;
    for (TComponent* c : Owned())
        if (SameText(c->mName, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    Assert(component != nullptr, "TComponent.InsertComponent: a component expected");
    if (component->mOwner == this) return;
    for (const TComponent* o = this; o; o = o->mOwner)
        Assert(o != component, "TComponent.InsertComponent: a component cannot own its owner");
    ValidateRename(component, std::string(), component->mName);
    if (component->mOwner) component->mOwner->RemoveComponent(component);
    Links().components.push_back(component);
    component->mOwner = this;
    component->mRemovalAnnounced = false;
    IndexName(component);
    if (component->Relays()) AddRelay(component);
    if (IsDesigning()) component->SetDesigning(true);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    Assert(component != nullptr && component->mOwner == this,
           "TComponent.RemoveComponent: a component owned by this one expected");
    component->DetachFromOwner(true);
}

void TComponent::DestroyComponents() {
    while (!Owned().empty()) {
        TComponent* c = Owned().back();
        c->BeforeDestruction();
        // A notification handler may have moved it to another owner, which then frees it.
        if (c->mOwner != this) continue;
        EraseOwned(c);
        c->mOwner = nullptr;
        delete c;
    }
}

void TComponent::SetName(const std::string& name) {
    if (name == mName) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("'" + name + "' is not a valid component name");
    if (mOwner) {
        mOwner->ValidateRename(this, mName, name);
        mOwner->UnindexName(this);
    }
    mName = name;
    if (mOwner) mOwner->IndexName(this);
}

void TComponent::ValidateRename(TComponent* component, const std::string& currentName,
                                const std::string& newName) const {
    if (newName.empty() || SameText(currentName, newName)) return;
    TComponent* existing = FindComponent(newName);
    if (existing && existing != component)
        throw EComponentError("A component named " + newName + " already exists");
}

void TComponent::SetDesigning(bool value, bool children) {
    if (value) mState.Include(csDesigning);
    else mState.Exclude(csDesigning);
    if (children)
        for (TComponent* c : Owned()) c->SetDesigning(value, true);
}

void TComponent::Destroying() {
    if (mState.Contains(csDestroying)) return;
    mState.Include(csDestroying);
    for (TComponent* c : Owned()) c->Destroying();
}

void TComponent::FreeNotification(TComponent* other) {
    Assert(other != nullptr, "TComponent.FreeNotification: a component expected");
    if (other == this) return;
    mState.Include(csFreeNotification);
    other->mState.Include(csFreeNotification);
    const auto& links = FreeLinks();
    if (std::find(links.begin(), links.end(), other) != links.end()) return;
    Links().freeNotifies.push_back(other);
    other->Links().freeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other) return;
    RemoveNotification(other);
    other->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* other) {
    if (!mLinks) return;
    Erase(mLinks->freeNotifies, other);
    // A reader links every component it makes to itself and lets go at the end: keeping the
    // emptied block would cost every component of a large scene a heap block for nothing.
    DropLinksIfEmpty();
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component) RemoveFreeNotification(component);
    // Only listeners act on what they hear; the rest would just pass it on. A handler may free
    // or move components: walk by index and re-check the bound each time.
    for (std::size_t i = RelayList().size(); i-- > 0;)
        if (i < RelayList().size()) RelayList()[i]->Notification(component, operation);
    if (operation == opRemove && component && !Owned().empty()) component->TellLinksWithin(this, operation);
}

void TComponent::TellLinksWithin(const TComponent* owner, TOperation operation) {
    // What owner holds hears of this removal whether it listens or not; the listeners have been
    // told. The rest that keep a link to this component would otherwise be told only by the link,
    // later or (once owner's news dropped it) never.
    for (std::size_t i = FreeLinks().size(); i-- > 0;) {
        if (i >= FreeLinks().size()) continue;
        TComponent* other = FreeLinks()[i];
        if (other->Relays()) continue;
        for (const TComponent* o = other->mOwner; o; o = o->mOwner)
            if (o == owner) {
                other->Notification(this, operation);
                break;
            }
    }
}

void TComponent::Loaded() {
    mState.Exclude(csLoading);
    // A read owner is usually complete: its list of owned components keeps no room to grow.
    if (mLinks) mLinks->components.shrink_to_fit();
}

void TComponent::GetChildren(const TGetChildProc& proc, TComponent* root) {
    if (root != this) return;
    std::vector<TComponent*> children = Owned();
    for (TComponent* c : children)
        if (!c->HasParent()) proc(c);
}

void TComponent::SetChildOrder(TComponent*, int) {}

TComponent* TComponent::GetChildParent() { return this; }

void TComponent::SetParentComponent(TComponent*) {}

TComponent* CreateComponent(const TClassInfo& componentClass, TComponent* owner) {
    Assert(owner != nullptr, "CreateComponent: an owner expected");
    if (!componentClass.InheritsFrom(TComponent::StaticClass()))
        throw EInvalidCast("Class " + componentClass.Name() + " is not a component class");
    // The owner holds the new component from inside its constructor.
    TObject* object = componentClass.Create(owner).release();
    auto* component = CastByType<TComponent>(object);
    Assert(component != nullptr, "CreateComponent: the class factory made no component");
    return component;
}

TComponentPtr<TComponent> CreateComponent(const TClassInfo& componentClass) {
    if (!componentClass.InheritsFrom(TComponent::StaticClass()))
        throw EInvalidCast("Class " + componentClass.Name() + " is not a component class");
    std::unique_ptr<TObject> object = componentClass.Create(nullptr);
    auto* component = CastByType<TComponent>(object.get());
    Assert(component != nullptr, "CreateComponent: the class factory made no component");
    object.release();
    return TComponentPtr<TComponent>(component);
}

}  // namespace tovaro

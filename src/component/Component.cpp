#include "component/Component.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "base/Assert.h"
#include "component/Properties.h"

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

std::string NameKey(const std::string& name) {
    std::string key(name);
    for (char& c : key) c = LowerAscii(c);
    return key;
}

}  // namespace

struct TComponent::TOwnedIndex {
    std::vector<TComponent*> relays;  // owned components that listen or own listeners
    // Lower-cased name to owned component; made by the first look-up among many components and
    // kept in step afterwards. Absent while two owned components share a name (a widened
    // ValidateRename may allow it): the look-up then scans in order, so the first one wins.
    std::unique_ptr<std::unordered_map<std::string, TComponent*>> names;
};

bool IsValidIdent(const std::string& name) {
    if (name.empty() || !IsIdentStart(name[0])) return false;
    return std::all_of(name.begin() + 1, name.end(), IsIdentChar);
}

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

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
    while (!mFreeNotifies.empty()) {
        TComponent* other = mFreeNotifies.back();
        mFreeNotifies.pop_back();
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
    Erase(mComponents, component);
    UnindexName(component);
    if (component->Relays()) RemoveRelay(component);
}

bool TComponent::Relays() const { return mListens || (mOwnedIndex && !mOwnedIndex->relays.empty()); }

void TComponent::AddRelay(TComponent* component) {
    const bool relayed = Relays();
    if (!mOwnedIndex) mOwnedIndex = std::make_unique<TOwnedIndex>();
    mOwnedIndex->relays.push_back(component);
    if (mComponents.empty() || mComponents.back() != component) SortRelays();
    if (!relayed && mOwner) mOwner->AddRelay(this);
}

void TComponent::RemoveRelay(TComponent* component) {
    if (!mOwnedIndex) return;
    const bool relayed = Relays();
    Erase(mOwnedIndex->relays, component);
    if (relayed && !Relays() && mOwner) mOwner->RemoveRelay(this);
}

void TComponent::SortRelays() {
    if (!mOwnedIndex) return;
    auto& relays = mOwnedIndex->relays;
    relays.clear();
    for (TComponent* c : mComponents)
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
    if (mComponents.size() < kNameIndexFrom) return nullptr;
    if (!mOwnedIndex) mOwnedIndex = std::make_unique<TOwnedIndex>();
    auto& names = mOwnedIndex->names;
    if (!names) {
        auto made = std::make_unique<std::unordered_map<std::string, TComponent*>>();
        made->reserve(mComponents.size());
        for (TComponent* c : mComponents)
            if (!c->mName.empty() && !made->emplace(NameKey(c->mName), c).second) return nullptr;
        names = std::move(made);
    }
    indexed = true;
    auto it = names->find(NameKey(name));
    return it == names->end() ? nullptr : it->second;
}

void TComponent::IndexName(TComponent* component) {
    if (!mOwnedIndex || !mOwnedIndex->names || component->mName.empty()) return;
    // Two components of one name: the index cannot say which comes first; scan until one goes.
    if (!mOwnedIndex->names->emplace(NameKey(component->mName), component).second) mOwnedIndex->names.reset();
}

void TComponent::UnindexName(const TComponent* component) {
    if (!mOwnedIndex || !mOwnedIndex->names || component->mName.empty()) return;
    auto& names = *mOwnedIndex->names;
    auto it = names.find(NameKey(component->mName));
    if (it != names.end() && it->second == component) names.erase(it);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return mComponents[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (!mOwner) return -1;
    auto& list = mOwner->mComponents;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TComponent::SetComponentIndex(int index) {
    if (!mOwner) return;
    auto& list = mOwner->mComponents;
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
    for (TComponent* c : mComponents)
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
    mComponents.push_back(component);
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
    while (!mComponents.empty()) {
        TComponent* c = mComponents.back();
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
        for (TComponent* c : mComponents) c->SetDesigning(value, true);
}

void TComponent::Destroying() {
    if (mState.Contains(csDestroying)) return;
    mState.Include(csDestroying);
    for (TComponent* c : mComponents) c->Destroying();
}

void TComponent::FreeNotification(TComponent* other) {
    Assert(other != nullptr, "TComponent.FreeNotification: a component expected");
    if (other == this) return;
    mState.Include(csFreeNotification);
    other->mState.Include(csFreeNotification);
    if (std::find(mFreeNotifies.begin(), mFreeNotifies.end(), other) != mFreeNotifies.end()) return;
    mFreeNotifies.push_back(other);
    other->mFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other) return;
    RemoveNotification(other);
    other->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* other) { Erase(mFreeNotifies, other); }

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component) RemoveFreeNotification(component);
    // Only listeners act on what they hear; the rest would just pass it on. A handler may free
    // or move components: walk by index and re-check the bound each time.
    if (mOwnedIndex) {
        const auto& relays = mOwnedIndex->relays;
        for (std::size_t i = relays.size(); i-- > 0;)
            if (i < relays.size()) relays[i]->Notification(component, operation);
    }
    if (operation == opRemove && component && !mComponents.empty()) component->TellLinksWithin(this, operation);
}

void TComponent::TellLinksWithin(const TComponent* owner, TOperation operation) {
    // What owner holds hears of this removal whether it listens or not; the listeners have been
    // told. The rest that keep a link to this component would otherwise be told only by the link,
    // later or (once owner's news dropped it) never.
    for (std::size_t i = mFreeNotifies.size(); i-- > 0;) {
        if (i >= mFreeNotifies.size()) continue;
        TComponent* other = mFreeNotifies[i];
        if (other->Relays()) continue;
        for (const TComponent* o = other->mOwner; o; o = o->mOwner)
            if (o == owner) {
                other->Notification(this, operation);
                break;
            }
    }
}

void TComponent::Loaded() { mState.Exclude(csLoading); }

void TComponent::GetChildren(const TGetChildProc& proc, TComponent* root) {
    if (root != this) return;
    std::vector<TComponent*> children = mComponents;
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
    auto* component = dynamic_cast<TComponent*>(object);
    Assert(component != nullptr, "CreateComponent: the class factory made no component");
    return component;
}

TComponentPtr<TComponent> CreateComponent(const TClassInfo& componentClass) {
    if (!componentClass.InheritsFrom(TComponent::StaticClass()))
        throw EInvalidCast("Class " + componentClass.Name() + " is not a component class");
    std::unique_ptr<TObject> object = componentClass.Create(nullptr);
    auto* component = dynamic_cast<TComponent*>(object.get());
    Assert(component != nullptr, "CreateComponent: the class factory made no component");
    object.release();
    return TComponentPtr<TComponent>(component);
}

}  // namespace tovaro

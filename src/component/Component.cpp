#include "component/Component.h"

#include <algorithm>

#include "base/Assert.h"
#include "component/Properties.h"

namespace tovaro {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

void Erase(std::vector<TComponent*>& list, TComponent* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

}  // namespace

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
    Erase(owner->mComponents, this);
    mOwner = nullptr;
    mRemovalAnnounced = false;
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
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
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
        Erase(mComponents, c);
        c->mOwner = nullptr;
        delete c;
    }
}

void TComponent::SetName(const std::string& name) {
    if (name == mName) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("'" + name + "' is not a valid component name");
    if (mOwner) mOwner->ValidateRename(this, mName, name);
    mName = name;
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
    // A handler may free or move components: walk by index and re-check the bound each time.
    for (std::size_t i = mComponents.size(); i-- > 0;)
        if (i < mComponents.size()) mComponents[i]->Notification(component, operation);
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

// TComponent: the owner/owned component model the whole engine is written against.
//
// A component created with an owner belongs to it: the owner frees its components (the last
// inserted first) when it is destroyed, and a component freed on its own removes itself from its
// owner first. References that are not owned are cleared by free-notification: a component that
// holds a pointer to another calls other->FreeNotification(this) and clears the pointer in its
// Notification(other, opRemove) override. Insertion and removal are also announced to the owner,
// whose default Notification passes them on to the components it owns that listen (ListenToOwner,
// called in the constructor of a class whose Notification override must hear of components it
// holds no link to), and through the others to the listeners they own in turn, so components
// owned by the same root see each other come and go without a link. Owners keep the listening
// part of their tree apart, so an announcement costs the listeners it reaches, not the size of
// the tree: building and freeing n components is linear while listeners are few. A class whose
// references are all linked (a camera's target, a proxy's master) need not listen.
//
// Names are looked up through an index per owner once it holds more than a few components; the
// comparison stays ASCII case-insensitive.
//
// Destruction and C++. Destructors run derived-first, so by the time ~TComponent runs, the
// derived parts are gone and the object's dynamic type is TComponent. Receivers of a remove
// notification must see the whole object, so everything that frees a component in an orderly way
// (its owner, Free(), TComponentPtr, the description reader) first calls BeforeDestruction(),
// which sets csDestroying on it and everything it owns and sends the remove notifications while
// the object is still whole. ~TComponent repeats the step only for a component deleted directly
// (then receivers get the pointer only for comparison). A class that must tell others about its
// end while its own members live may call BeforeDestruction() first thing in its destructor; the
// step runs once. Owned components are freed by ~TComponent, after the derived destructors, so a
// derived destructor may still use the components it owns.
//
// Component classes register a virtual constructor taking the owner:
//   class TFoo : public TComponent { TOVARO_CLASS(TFoo) public: explicit TFoo(TComponent* owner); };
//   TOVARO_REGISTER_COMPONENT(TFoo, TComponent)          // in exactly one .cpp
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tovaro/base/Classes.h>
#include <tovaro/component/Filer.h>
#include <tovaro/component/Set.h>

namespace tovaro {

class TComponent;

enum TOperation : std::uint8_t { opInsert, opRemove };

enum TComponentStateFlag : std::uint8_t {
    csLoading,           // between creation by a reader and the end of Loaded
    csReading,           // while the reader assigns this component's stored properties
    csWriting,           // while a writer stores it
    csDestroying,        // set first when the component starts to be freed
    csDesigning,         // shown in an editor
    csAncestor,
    csUpdating,          // between Updating() and Updated()
    csFixups,            // references by name wait to be resolved
    csFreeNotification,  // some component asked to hear of this one's end
    csInline,
    csDesignInstance,
};
using TComponentState = TSet<TComponentStateFlag, std::uint16_t>;

// Called for every stored child by GetChildren.
using TGetChildProc = std::function<void(TComponent* child)>;

class TComponent : public TPersistent {
    TOVARO_CLASS(TComponent)
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;

    // Orderly end: BeforeDestruction() then delete. Use it for components with or without owner.
    void Free();
    // Sets csDestroying here and below, then sends the remove notifications (free-notification
    // links first, then the owner, which passes it on to its components). Runs once.
    virtual void BeforeDestruction();

    // Ownership.
    TComponent* Owner() const { return mOwner; }
    int ComponentCount() const { return static_cast<int>(Owned().size()); }
    // Raises EListError for an index out of range.
    TComponent* Components(int index) const;
    // Position in the owner's list, -1 without owner.
    int ComponentIndex() const;
    void SetComponentIndex(int index);
    // Case-insensitive; null for an empty name or when none matches.
    TComponent* FindComponent(const std::string& name) const;
    // Takes component over from its current owner, if any. Raises EComponentError when a
    // component of the same name is already owned here.
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Frees every owned component, the last inserted first.
    void DestroyComponents();

    // Names: empty, or an identifier unique (case-insensitively) among the owner's components.
    const std::string& Name() const { return mName; }
    // Raises EComponentError ("'x' is not a valid component name", "A component named X already
    // exists"); the name is unchanged then.
    virtual void SetName(const std::string& name);
    std::int32_t Tag() const { return mTag; }
    void SetTag(std::int32_t tag) { mTag = tag; }

    // State.
    TComponentState ComponentState() const { return mState; }
    bool IsLoading() const { return mState.Contains(csLoading); }
    bool IsDesigning() const { return mState.Contains(csDesigning); }
    bool IsDestroying() const { return mState.Contains(csDestroying); }
    // Sets csDesigning here and, with children, on every owned component (recursively).
    void SetDesigning(bool value, bool children = true);
    // Sets csDestroying here and on every owned component (recursively).
    void Destroying();
    void Updating() { mState.Include(csUpdating); }
    void Updated() { mState.Exclude(csUpdating); }
    // For readers and tools: raise or clear one of the reading/writing/loading flags.
    void IncludeState(TComponentStateFlag flag) { mState.Include(flag); }
    void ExcludeState(TComponentStateFlag flag) { mState.Exclude(flag); }

    // Free-notification: other is told (Notification(this, opRemove)) when this component is
    // freed, and this one when other is freed; the link is mutual and removed by either end.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    // Stored-form hooks.
    // Runs once after a reader has created and filled every component and bound the
    // references. The base clears csLoading; overrides call it first.
    virtual void Loaded();
    // Enumerates the components stored nested inside this one, in stored order. The base, when
    // this component is the root being written, gives the components it owns that have no
    // parent component (HasParent() false), in insertion order; otherwise nothing.
    virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
    // Moves a child read from a stored form to the given position among the stored children.
    virtual void SetChildOrder(TComponent* child, int order);
    // The component nested children are attached to while reading (this one by default).
    virtual TComponent* GetChildParent();
    // True when a parent component, not the owner, stores this one (scene objects, controls).
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    // Attaches a component read nested inside parent; the base does nothing.
    virtual void SetParentComponent(TComponent* parent);

    // TPersistent
    TPersistent* GetOwner() const override { return mOwner; }
    std::string GetNamePath() const override { return mName; }

protected:
    // Told of every component inserted into or removed from the owner, and of the end of every
    // component linked by free-notification. The base drops the link to a removed component,
    // passes the notification on to the owned components that listen or own listeners, and
    // tells the others below that hold a link to the removed one; overrides call it.
    virtual void Notification(TComponent* component, TOperation operation);
    // From the constructor of a class that overrides Notification: the owner passes on what it
    // hears to this component (what it was told about its siblings, or what reached it by a
    // free-notification link). Without it only links and the owner's own override hear.
    void ListenToOwner();
    // Raises EComponentError when newName is already taken among the owned components by a
    // component other than component (case-insensitive). Overridable to widen the check.
    virtual void ValidateRename(TComponent* component, const std::string& currentName,
                                const std::string& newName) const;

private:
    struct TLinks;
    class TNameIndex;

    // Empty lists when the component has no links.
    const std::vector<TComponent*>& Owned() const;
    const std::vector<TComponent*>& FreeLinks() const;
    const std::vector<TComponent*>& RelayList() const;
    TLinks& Links() const;
    void DropLinksIfEmpty();

    void RemoveNotification(TComponent* other);
    void SendRemoveNotifications();
    void DetachFromOwner(bool announce);
    void TellLinksWithin(const TComponent* owner, TOperation operation);
    // A component relays when it listens or owns a component that relays; the owner keeps its
    // relaying components apart (TLinks), in the order of the owned ones.
    bool Relays() const;
    void AddRelay(TComponent* component);
    void RemoveRelay(TComponent* component);
    void SortRelays();
    void IndexName(TComponent* component);
    void UnindexName(const TComponent* component);
    TComponent* FindIndexed(const std::string& name, bool& indexed) const;
    void EraseOwned(TComponent* component);

    TComponent* mOwner = nullptr;
    // The owned components, the free-notification links, the relaying components and the name
    // index (Component.cpp). Most components of a scene own nothing and are linked to nothing:
    // they carry one pointer instead of three lists, and the block goes when all are empty.
    mutable std::unique_ptr<TLinks> mLinks;
    std::string mName;
    std::int32_t mTag = 0;
    TComponentState mState;
    bool mBeforeDestructionDone = false;
    bool mRemovalAnnounced = false;
    bool mListens = false;
};

// Orderly deletion for components held without an owner.
struct TComponentDeleter {
    void operator()(TComponent* component) const {
        if (component) component->Free();
    }
};
template <class T>
using TComponentPtr = std::unique_ptr<T, TComponentDeleter>;

template <class T, class... Args>
TComponentPtr<T> MakeComponent(Args&&... args) {
    return TComponentPtr<T>(new T(std::forward<Args>(args)...));
}

// Creates a component through its class's virtual constructor. With an owner, the owner holds it
// and the result is borrowed. Raises EInvalidCast when the class is not a component class and
// EAbstractError when it has no virtual constructor.
TComponent* CreateComponent(const TClassInfo& componentClass, TComponent* owner);
TComponentPtr<TComponent> CreateComponent(const TClassInfo& componentClass);

// True for a non-empty ASCII identifier: a letter or '_' followed by letters, digits or '_'.
bool IsValidIdent(const std::string& name);
// ASCII case-insensitive equality, as names, property names and value names compare.
bool SameText(std::string_view a, std::string_view b);
// FNV-1a over the ASCII-lowered text: texts that SameText calls equal hash alike (the name
// indexes of owners and of property tables).
std::uint64_t SameTextHash(std::string_view text);

}  // namespace tovaro

#define TOVARO_REGISTER_COMPONENT(Name, Parent)                                          \
    TOVARO_REGISTER_CLASS_FACTORY(Name, Parent,                                          \
                                  [](::tovaro::TObject* owner) -> ::tovaro::TObject* {   \
                                      return new Name(                                   \
                                          ::tovaro::CheckedCast<::tovaro::TComponent>(owner)); \
                                  })

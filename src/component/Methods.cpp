/*
 * Keeps the published methods of classes and looks them up by name, or finds the name for a bound
 * method. Registration stores just a publisher function per class; DeclarationsOf runs it when a
 * lookup first reaches that class. Both lookups walk from the given class to its ancestors, and
 * one mutex guards the registry.
 */
#include <tovaro/component/Methods.h>

#include <map>
#include <mutex>

#include <tovaro/base/Assert.h>
#include <tovaro/component/Component.h>

namespace tovaro {

namespace {

struct ClassMethods {
    TMethodPublisher publisher = nullptr;
    std::unique_ptr<TMethodDeclarations> declarations;  // filled on first use
};

struct Registry {
    std::mutex lock;
    std::map<const TClassInfo*, ClassMethods> classes;
};

// Never destroyed: method infos are handed out by pointer for the whole program.
Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

// The caller must hold r.lock. The publisher runs under it too, and since std::mutex is not
// recursive, a publisher must not call the lookup or registration functions.
const TMethodDeclarations* DeclarationsOf(Registry& r, const TClassInfo& cls) {
    auto it = r.classes.find(&cls);
    if (it == r.classes.end()) return nullptr;
    ClassMethods& entry = it->second;
    if (!entry.declarations) {
        entry.declarations = std::make_unique<TMethodDeclarations>(cls);
        entry.publisher(*entry.declarations);
    }
    return entry.declarations.get();
}

}  // namespace

void TMethodDeclarations::Add(std::unique_ptr<TMethodInfo> info) {
    for (auto& existing : mItems)
        Assert(!SameText(existing->Name(), info->Name()),
               "TOVARO_PUBLISHED_METHODS: a method is published twice by one class");
    mItems.push_back(std::move(info));
}

void RegisterMethodPublisher(const TClassInfo& cls, TMethodPublisher publisher) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    ClassMethods& entry = r.classes[&cls];
    // Registering the same publisher again is harmless; a second, different one for the class
    // trips the assertion.
    Assert(entry.publisher == nullptr || entry.publisher == publisher,
           "TOVARO_PUBLISHED_METHODS: a class publishes its methods in one block");
    entry.publisher = publisher;
}

const TMethodInfo* FindPublishedMethod(const TClassInfo& cls, std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    std::string wanted(name);
    // The derived class is searched first, so its method hides an ancestor's of the same name.
    for (const TClassInfo* c = &cls; c; c = c->parent) {
        const TMethodDeclarations* d = DeclarationsOf(r, *c);
        if (!d) continue;
        for (auto& m : d->Items())
            if (SameText(m->Name(), wanted)) return m.get();
    }
    return nullptr;
}

std::string PublishedMethodName(TObject& instance, const TMethodRef& ref, std::type_index eventType) {
    if (!ref) return {};
    // Candidates are gathered under the lock but bound and compared after its release, so Bind
    // does not run with the registry locked. The pointers stay valid because the infos are held by
    // unique_ptr in a registry that is not destroyed.
    std::vector<const TMethodInfo*> candidates;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        for (const TClassInfo* c = &instance.ClassType(); c; c = c->parent)
            if (const TMethodDeclarations* d = DeclarationsOf(r, *c))
                for (auto& m : d->Items()) candidates.push_back(m.get());
    }
    // The event type is compared first, so Bind is called just for methods of the matching type.
    for (const TMethodInfo* m : candidates)
        if (m->EventType() == eventType && m->Bind(&instance) == ref) return m->Name();
    return {};
}

}  // namespace tovaro

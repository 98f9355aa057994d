/*
 * Keeps one mutex-guarded map from class name to class info and builds class lookup, creation and
 * default assignment on top of it. The functions that touch the map reach it through TheRegistry
 * and hold its lock while they do. The map stores the address of an info, not a copy, so an info
 * must stay alive as long as it is registered.
 */
#include <tovaro/base/Classes.h>

#include <map>
#include <mutex>

#include <tovaro/base/Assert.h>

namespace tovaro {

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, const TClassInfo*> byName;
};

// Constructed on first use: classes register from static initialisers in any order.
Registry& TheRegistry() {
    static Registry* registry = new Registry();  // never destroyed: registrations outlive statics
    return *registry;
}

}  // namespace

const TClassInfo& TObject::StaticClass() {
    static const TClassInfo info{"TObject", nullptr, nullptr};
    return info;
}

bool TClassInfo::InheritsFrom(const TClassInfo& ancestor) const {
    // Starts at this, so a class inherits from itself; infos match by address, not by name.
    for (const TClassInfo* c = this; c; c = c->parent)
        if (c == &ancestor) return true;
    return false;
}

std::unique_ptr<TObject> TClassInfo::Create(TObject* owner) const {
    if (!factory) throw EAbstractError(std::string("Cannot create an instance of abstract class ") + name);
    return std::unique_ptr<TObject>(factory(owner));
}

void RegisterClass(const TClassInfo& info) {
    auto& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // emplace leaves an existing entry alone, so the first class keeps the name even when the
    // check below fails.
    auto [it, inserted] = r.byName.emplace(info.name, &info);
    if (!inserted && it->second != &info)
        AssertionFailed(std::string("RegisterClass: a different class is already registered as ") + info.name);
}

void UnRegisterClass(const TClassInfo& info) {
    auto& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.byName.find(info.name);
    // The address check stops a class that was refused a name from removing the entry of its
    // holder.
    if (it != r.byName.end() && it->second == &info) r.byName.erase(it);
}

const TClassInfo* GetClass(const std::string& name) {
    auto& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

const TClassInfo& FindClass(const std::string& name) {
    // No lock here: GetClass takes it, and std::mutex must not be locked twice by one thread.
    if (const TClassInfo* info = GetClass(name)) return *info;
    throw EClassNotFound("Class " + name + " not found");
}

std::vector<const TClassInfo*> RegisteredClasses() {
    auto& r = TheRegistry();
    std::lock_guard guard(r.lock);
    std::vector<const TClassInfo*> out;
    // A snapshot in name order, since std::map iterates by key.
    for (auto& [name, info] : r.byName) out.push_back(info);
    return out;
}

TOVARO_REGISTER_ABSTRACT(TPersistent, TObject)

void TPersistent::Assign(const TPersistent* source) {
    if (source) {
        // The source gets the choice; its default AssignTo calls back AssignError on the
        // destination, so the message names both classes.
        source->AssignTo(this);
        return;
    }
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
    std::string from = source ? source->ClassName() : std::string("nil");
    throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}

std::string TPersistent::GetNamePath() const {
    std::string path = ClassName();
    if (const TPersistent* owner = GetOwner()) {
        // Recurses up to the root, so a cycle of owners would never end.
        std::string ownerPath = owner->GetNamePath();
        if (!ownerPath.empty()) path = ownerPath + "." + path;
    }
    return path;
}

void TPersistent::DefineProperties(TFiler&) {}

}  // namespace tovaro

#include <tovaro/scene/GLSharedLists.h>

#include <memory>
#include <unordered_map>

#include <tovaro/base/Assert.h>
#include <tovaro/gl/GLContext.h>

namespace tovaro {

namespace {

// Like every other piece of GL state in the engine, not locked: scenes are drawn on one thread.
std::unordered_multimap<std::string, std::unique_ptr<TGLSharedList>>& Entries() {
    static auto* entries = new std::unordered_multimap<std::string, std::unique_ptr<TGLSharedList>>();
    return *entries;
}

bool VisibleFrom(const TGLContext* current, const TGLSharedList& entry) {
    const TGLContext* owner = entry.handle.OwnerContext();
    if (entry.handle.GLName() == 0 || !owner) return true;  // recorded again where it is used next
    return current->SeesObjectsOf(owner);
}

}  // namespace

TGLSharedList* AcquireSharedList(const std::string& key) {
    const TGLContext* current = CurrentContext();
    Assert(current != nullptr, "AcquireSharedList: no context is current");
    auto& entries = Entries();
    auto [first, last] = entries.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (VisibleFrom(current, *it->second)) {
            ++it->second->users;
            return it->second.get();
        }
    }
    auto entry = std::make_unique<TGLSharedList>();
    entry->key = key;
    entry->users = 1;
    return entries.emplace(key, std::move(entry))->second.get();
}

void ReleaseSharedList(TGLSharedList* entry) {
    if (!entry) return;
    Assert(entry->users > 0, "ReleaseSharedList: the entry has no user");
    if (--entry->users > 0) return;
    auto& entries = Entries();
    auto [first, last] = entries.equal_range(entry->key);
    for (auto it = first; it != last; ++it) {
        if (it->second.get() != entry) continue;
        // Taken out of the table first: a failed deletion must not leave an entry nobody uses.
        std::unique_ptr<TGLSharedList> owned = std::move(it->second);
        entries.erase(it);
        owned->handle.Release();
        return;
    }
}

int SharedListCount() { return static_cast<int>(Entries().size()); }

}  // namespace tovaro

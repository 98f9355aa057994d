#include <tovaro/meshes/MeshRegistry.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <tovaro/base/Assert.h>

namespace tovaro {

namespace {

struct TEntry {
    std::unique_ptr<TMeshData> mesh;
    int holders = 0;
};

// Not locked, like the display lists the meshes feed: scenes are loaded and drawn on one thread.
std::unordered_map<std::string, TEntry>& Entries() {
    static auto* entries = new std::unordered_map<std::string, TEntry>();
    return *entries;
}

std::string KeyOf(const std::string& path, const TMeshImportOptions& options) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    char* real = ::realpath(path.c_str(), nullptr);
    std::string key = real ? real : path;
    std::free(real);
    key += '\0';
    key += options.materials ? 'm' : '-';
    key += options.center ? 'c' : '-';
    uint32_t crease;
    std::memcpy(&crease, &options.creaseAngle, sizeof crease);
    key += std::to_string(crease);
    // The folders a model may read from are part of what was imported: a file read with more
    // allowed must not be handed to an object that allows less.
    for (const std::string& folder : options.allowedFolders) {
        key += '\0';
        key += folder;
    }
    for (long long v : {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                        static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                        static_cast<long long>(st.st_mtim.tv_nsec)})
        key += ':' + std::to_string(v);
    return key;
}

}  // namespace

const TMeshData* AcquireMesh(const std::string& path, const TMeshImportOptions& options) {
    const std::string key = KeyOf(path, options);
    if (key.empty()) throw EMeshError("Cannot load mesh file '" + path + "': the file does not exist");
    auto& entries = Entries();
    auto it = entries.find(key);
    if (it == entries.end()) {
        std::unique_ptr<TMeshData> mesh = ImportMeshFile(path, options);
        it = entries.emplace(key, TEntry{std::move(mesh), 0}).first;
    }
    ++it->second.holders;
    return it->second.mesh.get();
}

void ReleaseMesh(const TMeshData* mesh) {
    if (!mesh) return;
    auto& entries = Entries();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->second.mesh.get() != mesh) continue;
        Assert(it->second.holders > 0, "ReleaseMesh: the mesh has no holder");
        if (--it->second.holders == 0) entries.erase(it);
        return;
    }
    AssertionFailed("ReleaseMesh: the mesh is not held");
}

int HeldMeshCount() { return static_cast<int>(Entries().size()); }

}  // namespace tovaro

// Feeds the input, as a whole archive, to LoadArchiveFromString of an object list and of every
// vector-list class. A tovaro::Exception is the expected end of a bad archive; a crash, a leak,
// any other exception, or an archive that reads but does not write back the same way is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <tovaro/base/PersistentClasses.h>
#include <tovaro/base/VectorLists.h>

using namespace tovaro;

namespace {

// Nested lists do not free their items; everything an archive created goes here.
void FreeTree(TPersistentObjectList& list) {
    for (int32_t i = 0; i < list.Count(); ++i)
        if (auto* nested = dynamic_cast<TPersistentObjectList*>(list.Item(i))) FreeTree(*nested);
    list.FreeItems();
}

// What was read writes an archive that reads back to the same archive.
void CheckRewrite(const TPersistentObject& loaded, TPersistentObject& fresh) {
    const std::string first = loaded.SaveArchiveToString();
    fresh.LoadArchiveFromString(first);
    if (fresh.SaveArchiveToString() != first) std::abort();
}

template <class TList>
void LoadVectorList(const std::string& input) {
    TList list;
    try {
        list.LoadArchiveFromString(input);
    } catch (const Exception&) {
        return;
    }
    TList again;
    CheckRewrite(list, again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    TPersistentObjectList objects;
    bool loaded = true;
    try {
        objects.LoadArchiveFromString(input);
    } catch (const Exception&) {
        loaded = false;
    }
    if (loaded) {
        TPersistentObjectList again;
        CheckRewrite(objects, again);
        FreeTree(again);
    }
    FreeTree(objects);

    LoadVectorList<TAffineVectorList>(input);
    LoadVectorList<TVectorList>(input);
    LoadVectorList<TTexPointList>(input);
    LoadVectorList<TSingleList>(input);
    return 0;
}

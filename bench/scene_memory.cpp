// Heap bytes the engine spends per scene object.
//
// Reads the rotorcraft's subtree (the `DummyCube1` block of Tovaro's embedded main-window
// description) K times into a scene made on its own, the way the frame benchmark makes its
// copies, and prints the heap that reading took per copy and per scene object. No OpenGL and no
// X display: nothing is drawn, so display lists and other GL objects are not counted.
//
//   scene_memory [--k K]     K copies, 1000 by default
//
// Output: one line
//   MEMORY K=<K> objects_per_copy=<n> bytes_per_copy=<b> bytes_per_object=<b / n>
// with bytes measured by mallinfo2()'s allocated-bytes count before and after reading.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "FrameScene.h"
#include "app/Utovaro.h"
#include "scene/GLBaseSceneObject.h"
#include "scene/GLScene.h"

using namespace tovaro;

namespace {

size_t HeapInUse() { return mallinfo2().uordblks; }

int CountObjects(const TGLBaseSceneObject& object) {
    int n = 1;
    for (int i = 0; i < object.ChildCount(); ++i) n += CountObjects(*object.ChildAt(i));
    return n;
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--k K]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long k = 1000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--k") == 0 && i + 1 < argc) {
            char* end = nullptr;
            k = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || k < 1 || k > 1000000) return Usage(argv[0]);
        } else {
            return Usage(argv[0]);
        }
    }
    try {
        TGLScene scene(nullptr);
        const std::string_view block = bench::ObjectBlock(MainFormDescription(), "DummyCube1");
        // The first copy is read outside the measurement: whatever the reader and the classes
        // allocate once (registries, interned tables) is not per copy.
        bench::ReadCopy(scene, block, "Warmup");
        const size_t before = HeapInUse();
        TGLBaseSceneObject* last = nullptr;
        for (long i = 0; i < k; ++i) last = bench::ReadCopy(scene, block, "Copy" + std::to_string(i));
        const size_t after = HeapInUse();
        const int objects = CountObjects(*last);
        const double perCopy = double(after - before) / double(k);
        std::printf("MEMORY K=%ld objects_per_copy=%d bytes_per_copy=%.0f bytes_per_object=%.0f\n", k, objects,
                    perCopy, perCopy / objects);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scene_memory: %s\n", e.what());
        return 1;
    }
    return 0;
}

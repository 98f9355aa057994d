// Heap bytes the engine spends per scene object.
//
// Reads the rotorcraft's subtree (the `DummyCube1` block of Tovaro's embedded main-window
// description) K times into a scene made on its own, the way the frame benchmark makes its
// copies, and prints the heap that reading took per copy and per scene object. No OpenGL and no
// X display: nothing is drawn, so display lists and other GL objects are not counted.
//
//   scene_memory [--k K]...     K copies; by default 100, 1000, 5000 and 20000, each in a scene
//                               of its own
//
// Output: one line per K
//   MEMORY K=<K> objects_per_copy=<n> bytes_per_copy=<b> bytes_per_object=<b / n> read_ms=<t> free_ms=<t>
// with bytes measured by mallinfo2()'s allocated-bytes count before and after reading, and the
// wall time of reading the K copies and of freeing the scene. Bytes per copy that stay flat as K
// grows are linear growth.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FrameScene.h"
#include <tovaro/app/Utovaro.h>
#include <tovaro/scene/GLBaseSceneObject.h>
#include <tovaro/scene/GLScene.h>

using namespace tovaro;

namespace {

size_t HeapInUse() { return mallinfo2().uordblks; }

int CountObjects(const TGLBaseSceneObject& object) {
    int n = 1;
    for (int i = 0; i < object.ChildCount(); ++i) n += CountObjects(*object.ChildAt(i));
    return n;
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--k K]...\n", program);
    return 2;
}


double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Measure(long k, std::string_view block) {
    auto scene = std::make_unique<TGLScene>(nullptr);
    // The first copy is read outside the measurement: whatever the reader and the classes
    // allocate once (registries, interned tables) is not per copy.
    bench::ReadCopy(*scene, block, "Warmup");
    const size_t before = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    TGLBaseSceneObject* last = nullptr;
    for (long i = 0; i < k; ++i) last = bench::ReadCopy(*scene, block, "Copy" + std::to_string(i));
    const double readMs = MsSince(start);
    const size_t after = HeapInUse();
    const int objects = CountObjects(*last);
    const auto freeStart = std::chrono::steady_clock::now();
    scene.reset();
    const double freeMs = MsSince(freeStart);
    const double perCopy = double(after - before) / double(k);
    std::printf("MEMORY K=%ld objects_per_copy=%d bytes_per_copy=%.0f bytes_per_object=%.0f read_ms=%.1f free_ms=%.1f\n",
                k, objects, perCopy, perCopy / objects, readMs, freeMs);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> ks;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--k") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long k = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || k < 1 || k > 1000000) return Usage(argv[0]);
            ks.push_back(k);
        } else {
            return Usage(argv[0]);
        }
    }
    if (ks.empty()) ks = {100, 1000, 5000, 20000};
    try {
        const std::string_view block = bench::ObjectBlock(MainFormDescription(), "DummyCube1");
        for (long k : ks) Measure(k, block);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scene_memory: %s\n", e.what());
        return 1;
    }
    return 0;
}

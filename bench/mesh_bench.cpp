// Loading and ray tests of a generated mesh of about a million triangles (a 708 x 708 height
// field): the whole import (library, conversion, bounds and ray hierarchy) against the library's
// reading alone, for binary glTF and binary STL; and the time of one ray against the mesh.
//   build/bench/mesh_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "HeightField.h"
#include <tovaro/meshes/MeshImport.h>

namespace {

using namespace tovaro;
using namespace tovaro::bench;

std::string TempPath(const char* extension) {
    return "/tmp/tovaro-mesh-bench-" + std::to_string(::getpid()) + extension;
}

const std::string& Glb() {
    static const std::string path = WriteFieldGlb(TempPath(".glb"));
    return path;
}
const std::string& Stl() {
    static const std::string path = WriteFieldStl(TempPath(".stl"));
    return path;
}

void BM_ImportGlb(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ImportMeshFile(Glb(), {}));
}
void BM_LibraryOnlyGlb(benchmark::State& state) {
    for (auto _ : state) ReadMeshFileWithLibraryOnly(Glb());
}
void BM_ImportStl(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ImportMeshFile(Stl(), {}));
}
void BM_LibraryOnlyStl(benchmark::State& state) {
    for (auto _ : state) ReadMeshFileWithLibraryOnly(Stl());
}

void BM_Ray(benchmark::State& state) {
    static const auto mesh = ImportMeshFile(Glb(), {});
    std::mt19937 random(1);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<std::pair<TVec3f, TVec3f>> rays;
    for (int i = 0; i < 4096; ++i) {
        const TVec3f s{u(random) * 3, u(random) * 3, 2 + u(random)};
        const TVec3f target{u(random), u(random), 0};
        rays.push_back({s, {target.x - s.x, target.y - s.y, target.z - s.z}});
    }
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        TMeshBVH::THit hit;
        hits += mesh->Bvh().Intersect(rays[i].first, rays[i].second, hit);
        i = (i + 1) % rays.size();
    }
    state.counters["hit_ratio"] = double(hits) / double(state.iterations());
}

BENCHMARK(BM_LibraryOnlyGlb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportGlb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibraryOnlyStl)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportStl)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ray)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::remove(Glb().c_str());
    std::remove(Stl().c_str());
    return 0;
}

// Loading and ray tests of a generated mesh of about a million triangles (a 708 x 708 height
// field): the whole import (library, conversion, bounds and ray hierarchy) against the library's
// reading alone, for binary glTF and binary STL; and the time of one ray against the mesh.
//   build/bench/mesh_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "meshes/MeshImport.h"

namespace {

using namespace tovaro;

constexpr int kSide = 708;  // vertices a side: 2 * 707 * 707 = 999,698 triangles

struct TField {
    std::vector<float> positions;  // x, y, z
    std::vector<uint32_t> indices;
};

const TField& Field() {
    static const TField field = [] {
        TField f;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const float x = i / float(kSide - 1) * 2 - 1, y = j / float(kSide - 1) * 2 - 1;
                f.positions.insert(f.positions.end(), {x, y, 0.1f * std::sin(6 * x) * std::cos(5 * y)});
            }
        for (int j = 0; j + 1 < kSide; ++j)
            for (int i = 0; i + 1 < kSide; ++i) {
                const uint32_t a = j * kSide + i, b = a + 1, c = a + kSide + 1, d = a + kSide;
                f.indices.insert(f.indices.end(), {a, b, c, a, c, d});
            }
        return f;
    }();
    return field;
}

template <class T>
void Put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

std::string WriteStl() {
    const TField& f = Field();
    std::string s(80, ' ');
    Put(s, static_cast<uint32_t>(f.indices.size() / 3));
    for (size_t t = 0; t < f.indices.size(); t += 3) {
        for (float n : {0.0f, 0.0f, 1.0f}) Put(s, n);
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) Put(s, f.positions[3 * f.indices[t + k] + c]);
        Put(s, static_cast<uint16_t>(0));
    }
    const std::string path = "/tmp/tovaro-mesh-bench-" + std::to_string(::getpid()) + ".stl";
    std::ofstream(path, std::ios::binary) << s;
    return path;
}

std::string WriteGlb() {
    const TField& f = Field();
    std::string bin;
    bin.append(reinterpret_cast<const char*>(f.positions.data()), f.positions.size() * 4);
    bin.append(reinterpret_cast<const char*>(f.indices.data()), f.indices.size() * 4);
    const size_t pbytes = f.positions.size() * 4, ibytes = f.indices.size() * 4;
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
                       "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
                       "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}],"
                       "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(pbytes) +
                       "},{\"buffer\":0,\"byteOffset\":" + std::to_string(pbytes) + ",\"byteLength\":" +
                       std::to_string(ibytes) + "}],"
                       "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" +
                       std::to_string(f.positions.size() / 3) +
                       ",\"type\":\"VEC3\",\"min\":[-1,-1,-0.1],\"max\":[1,1,0.1]},"
                       "{\"bufferView\":1,\"componentType\":5125,\"count\":" + std::to_string(f.indices.size()) +
                       ",\"type\":\"SCALAR\"}]}";
    while (json.size() % 4) json += ' ';
    std::string s = "glTF";
    Put(s, static_cast<uint32_t>(2));
    Put(s, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    Put(s, static_cast<uint32_t>(json.size()));
    s += "JSON" + json;
    Put(s, static_cast<uint32_t>(bin.size()));
    s += std::string("BIN\0", 4) + bin;
    const std::string path = "/tmp/tovaro-mesh-bench-" + std::to_string(::getpid()) + ".glb";
    std::ofstream(path, std::ios::binary) << s;
    return path;
}

const std::string& Glb() {
    static const std::string path = WriteGlb();
    return path;
}
const std::string& Stl() {
    static const std::string path = WriteStl();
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
        hits += mesh->bvh.Intersect(rays[i].first, rays[i].second, hit);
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

// The vector library's hot operations against the same operations in glm, on the same data.
//
// Our matrices and glm's share one memory layout (OpenGL's column-major order), but ours
// multiply row vectors on the left: our a * b is glm's b * a on the same 16 floats, and our
// v * m is glm's m * v. Both sides compute products, transforms, inverses and normalisations in
// single precision; our slerp works in double and normalises its result, glm's does neither.
// Each benchmark walks a pool of realistic inputs so nothing is folded at compile time, and a
// check at start-up makes sure both sides compute the same thing.
//
// The machine is usually shared: compare CPU-time medians of interleaved repetitions,
//   vector_bench --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
//                --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <tovaro/base/Quaternion.h>
#include <tovaro/base/VectorGeometry.h>

namespace {

using namespace tovaro;

constexpr size_t kPool = 1024;  // a power of two: indices wrap with a mask
constexpr size_t kMask = kPool - 1;
constexpr int kArrayLength = 1024;

struct TPool {
    std::vector<TMat4f> mats;       // rotation * scale + translation, as in a scene graph
    std::vector<TVec4f> vec4s;      // points and directions
    std::vector<TVec3f> vec3s;      // non-zero, any length
    std::vector<TQuatf> quats;      // unit rotations
    std::vector<float> ts;          // interpolation parameters in [0, 1]
    std::vector<glm::mat4> gmats;
    std::vector<glm::vec4> gvec4s;
    std::vector<glm::vec3> gvec3s;
    std::vector<glm::quat> gquats;
};

template <class G, class T>
G Same(const T& v) {
    static_assert(sizeof(G) == sizeof(T));
    G g;
    std::memcpy(static_cast<void*>(&g), &v, sizeof g);
    return g;
}

TPool MakePool() {
    TPool p;
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> u(-1, 1), pos(-50, 50), scale(0.5f, 2), angle(-3.14159f, 3.14159f), t01(0, 1);
    for (size_t k = 0; k < kPool; ++k) {
        TMat4f m = Mat4FromAxisAngle(TVec3f{u(rng), u(rng), u(rng) + 1.5f}, angle(rng));
        Mat4ScaleAll(m, scale(rng));
        m.m[0].w = m.m[1].w = m.m[2].w = 0;
        m.m[3] = {pos(rng), pos(rng), pos(rng), 1};
        p.mats.push_back(m);
        p.vec4s.push_back({pos(rng), pos(rng), pos(rng), k % 2 ? 1.0f : 0.0f});
        p.vec3s.push_back({pos(rng), pos(rng), pos(rng) + 0.25f});
        TQuatf q = QuatFromAxisAngleDeg({u(rng), u(rng), u(rng) + 1.5f}, angle(rng) * 57.29578f);
        QuatNormalize(q);
        p.quats.push_back(q);
        p.ts.push_back(t01(rng));
    }
    for (size_t k = 0; k < kPool; ++k) {
        p.gmats.push_back(Same<glm::mat4>(p.mats[k]));
        p.gvec4s.push_back(Same<glm::vec4>(p.vec4s[k]));
        p.gvec3s.push_back(Same<glm::vec3>(p.vec3s[k]));
        const TQuatf& q = p.quats[k];
        p.gquats.push_back(glm::quat(q.real, q.imag.x, q.imag.y, q.imag.z));
    }
    return p;
}

const TPool& Pool() {
    static const TPool pool = MakePool();
    return pool;
}

bool Close(const float* a, const float* b, int n, float tol) {
    for (int k = 0; k < n; ++k) {
        if (!(std::fabs(a[k] - b[k]) <= tol * (1 + std::fabs(b[k])))) return false;
    }
    return true;
}

// Both sides must answer the same question, or the timings mean nothing.
void CheckAgreement() {
    const TPool& p = Pool();
    bool ok = true;
    for (size_t k = 0; k + 1 < kPool; ++k) {
        const TMat4f prod = Mat4Product(p.mats[k], p.mats[k + 1]);
        const glm::mat4 gprod = p.gmats[k + 1] * p.gmats[k];
        ok &= Close(prod.data(), &gprod[0][0], 16, 1e-5f);
        const TVec4f v = Mat4TransformVec4(p.vec4s[k], p.mats[k]);
        const glm::vec4 gv = p.gmats[k] * p.gvec4s[k];
        ok &= Close(v.data(), &gv[0], 4, 1e-5f);
        const TVec3f pt = Mat4TransformPoint3(p.vec3s[k], p.mats[k]);
        const glm::vec3 gpt = glm::vec3(p.gmats[k] * glm::vec4(p.gvec3s[k], 1.0f));
        ok &= Close(pt.data(), &gpt[0], 3, 1e-5f);
        const TVec3f n = Vec3Normalized(p.vec3s[k]);
        const glm::vec3 gn = glm::normalize(p.gvec3s[k]);
        ok &= Close(n.data(), &gn[0], 3, 1e-6f);
        TMat4f inv = p.mats[k];
        Mat4Invert(inv);
        const glm::mat4 ginv = glm::inverse(p.gmats[k]);
        ok &= Close(inv.data(), &ginv[0][0], 16, 1e-4f);
        const TQuatf s = QuatSlerp(p.quats[k], p.quats[k + 1], p.ts[k]);
        const glm::quat gs = glm::slerp(p.gquats[k], p.gquats[k + 1], p.ts[k]);
        const float ours[4] = {s.imag.x, s.imag.y, s.imag.z, s.real};
        const float theirs[4] = {gs.x, gs.y, gs.z, gs.w};
        ok &= Close(ours, theirs, 4, 1e-5f);
    }
    if (!ok) {
        std::fprintf(stderr, "vector_bench: our results and glm's disagree; timings would be meaningless\n");
        std::exit(1);
    }
}

// ---- Mat4Product ----

void BM_Mat4Product_Tovaro(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        TMat4f r = Mat4Product(p.mats[i & kMask], p.mats[(i + 1) & kMask]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_Mat4Product_Tovaro);

void BM_Mat4Product_Glm(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        glm::mat4 r = p.gmats[(i + 1) & kMask] * p.gmats[i & kMask];
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_Mat4Product_Glm);

// ---- Mat4TransformVec4 ----

void BM_Mat4TransformVec4_Tovaro(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        TVec4f r = Mat4TransformVec4(p.vec4s[i & kMask], p.mats[(i >> 3) & kMask]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_Mat4TransformVec4_Tovaro);

void BM_Mat4TransformVec4_Glm(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        glm::vec4 r = p.gmats[(i >> 3) & kMask] * p.gvec4s[i & kMask];
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_Mat4TransformVec4_Glm);

// ---- Mat4TransformPoint3 ----

void BM_Mat4TransformPoint3_Tovaro(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        TVec3f r = Mat4TransformPoint3(p.vec3s[i & kMask], p.mats[(i >> 3) & kMask]);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_Mat4TransformPoint3_Tovaro);

void BM_Mat4TransformPoint3_Glm(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        glm::vec3 r = glm::vec3(p.gmats[(i >> 3) & kMask] * glm::vec4(p.gvec3s[i & kMask], 1.0f));
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_Mat4TransformPoint3_Glm);

// ---- Vec3Normalize ----

// Vec3Normalize(v) is v = Vec3Normalized(v); the value form is timed, as on glm's side, because
// a local copied in and normalised in place is held in memory for DoNotOptimize and measures the
// copy through the stack rather than the normalisation.
void BM_Vec3Normalize_Tovaro(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        TVec3f v = Vec3Normalized(p.vec3s[i & kMask]);
        benchmark::DoNotOptimize(v);
        ++i;
    }
}
BENCHMARK(BM_Vec3Normalize_Tovaro);

void BM_Vec3Normalize_Glm(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        glm::vec3 v = glm::normalize(p.gvec3s[i & kMask]);
        benchmark::DoNotOptimize(v);
        ++i;
    }
}
BENCHMARK(BM_Vec3Normalize_Glm);

// ---- Vec3ArrayNormalize: a vertex array of 1024 normals per iteration ----

void BM_Vec3ArrayNormalize_Tovaro(benchmark::State& state) {
    const TPool& p = Pool();
    std::vector<TVec3f> work(kArrayLength);
    for (auto _ : state) {
        std::memcpy(work.data(), p.vec3s.data(), sizeof(TVec3f) * kArrayLength);
        Vec3ArrayNormalize(work.data(), kArrayLength);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kArrayLength);
}
BENCHMARK(BM_Vec3ArrayNormalize_Tovaro);

void BM_Vec3ArrayNormalize_Glm(benchmark::State& state) {
    const TPool& p = Pool();
    std::vector<glm::vec3> work(kArrayLength);
    for (auto _ : state) {
        std::memcpy(work.data(), p.gvec3s.data(), sizeof(glm::vec3) * kArrayLength);
        for (glm::vec3& v : work) v = glm::normalize(v);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kArrayLength);
}
BENCHMARK(BM_Vec3ArrayNormalize_Glm);

// ---- Mat4Invert ----

void BM_Mat4Invert_Tovaro(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        TMat4f m = p.mats[i & kMask];
        Mat4Invert(m);
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(BM_Mat4Invert_Tovaro);

void BM_Mat4Invert_Glm(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        glm::mat4 m = glm::inverse(p.gmats[i & kMask]);
        benchmark::DoNotOptimize(m);
        ++i;
    }
}
BENCHMARK(BM_Mat4Invert_Glm);

// ---- QuatSlerp ----

void BM_QuatSlerp_Tovaro(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        TQuatf q = QuatSlerp(p.quats[i & kMask], p.quats[(i + 1) & kMask], p.ts[i & kMask]);
        benchmark::DoNotOptimize(q);
        ++i;
    }
}
BENCHMARK(BM_QuatSlerp_Tovaro);

void BM_QuatSlerp_Glm(benchmark::State& state) {
    const TPool& p = Pool();
    size_t i = 0;
    for (auto _ : state) {
        glm::quat q = glm::slerp(p.gquats[i & kMask], p.gquats[(i + 1) & kMask], p.ts[i & kMask]);
        benchmark::DoNotOptimize(q);
        ++i;
    }
}
BENCHMARK(BM_QuatSlerp_Glm);

}  // namespace

int main(int argc, char** argv) {
    CheckAgreement();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

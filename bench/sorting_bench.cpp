// The traversal orders a node's children by camera distance before drawing them farthest first;
// these measure the two value/object sorts on lists of the sizes a scene has.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <tovaro/base/VectorLists.h>

namespace {

using namespace tovaro;

template <bool NonNegative>
void BM_SortDistances(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> distance(0.0f, 10000.0f);
    std::vector<float> input(static_cast<size_t>(n));
    for (float& v : input) v = distance(random);
    std::vector<int> targets(static_cast<size_t>(n));
    TSingleList values;
    std::vector<int*> objects;
    for (auto _ : state) {
        state.PauseTiming();
        values.SetItemCount(0);
        objects.clear();
        for (int32_t i = 0; i < n; ++i) {
            values.AddValue(input[static_cast<size_t>(i)]);
            objects.push_back(&targets[static_cast<size_t>(i)]);
        }
        state.ResumeTiming();
        if constexpr (NonNegative) SortNonNegativeValuesWithObjects(0, n - 1, values, objects);
        else SortValuesWithObjects(0, n - 1, values, objects);
        benchmark::DoNotOptimize(values.List());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_SortDistances<false>)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_SortDistances<true>)->Arg(8)->Arg(64)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();

// Reading and freeing descriptions of n components, to show how both grow with n.
//
// Three kinds of description, each a root that owns everything read:
//   empty    n plain components, no properties
//   objects  a scene with n dummy cubes under its object root, each with a position
//   linked   a scene with n/2 dummy cubes and n/2 cameras, camera i aiming at cube i: n/2
//            references bound after the read and n/2 free-notification links to undo
// No OpenGL and no display.
//
//   read_bench [--n N]... [--kind K]... [--reps R]
//   (default: N = 1000 3000 10000 30000 100000, every kind, 3 repetitions)
//
// Output: one line per kind and n, the medians of the repetitions:
//   READ kind=<k> n=<n> read_ms=<parse, create, bind, Loaded> free_ms=<the root freed>
//        read_us_per=<read_ms * 1000 / n> free_us_per=<free_ms * 1000 / n>
// A per-component figure that stays flat as n grows is linear growth.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <tovaro/component/Component.h>
#include <tovaro/component/DescriptionReader.h>

using namespace tovaro;

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Description(const std::string& kind, long n) {
    std::string text = "object Root: TComponent\n";
    if (kind == "empty") {
        for (long i = 0; i < n; ++i) text += "  object C" + std::to_string(i) + ": TComponent\n  end\n";
    } else {
        text += "  object Scene: TGLScene\n";
        const long cubes = kind == "linked" ? n / 2 : n;
        for (long i = 0; i < cubes; ++i)
            text += "    object Cube" + std::to_string(i) +
                    ": TDummyCube\n      Position.Coordinates = {0000803F00000040000040400000803F}\n    end\n";
        if (kind == "linked")
            for (long i = 0; i < n - cubes; ++i)
                text += "    object Camera" + std::to_string(i) + ": TGLCamera\n      TargetObject = Cube" +
                        std::to_string(i) + "\n    end\n";
        text += "  end\n";
    }
    return text + "end\n";
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--n N]... [--kind empty|objects|linked]... [--reps R]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> ns;
    std::vector<std::string> kinds;
    long reps = 3;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--n") == 0 && hasValue) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 2 || n > 10000000) return Usage(argv[0]);
            ns.push_back(n);
        } else if (std::strcmp(argv[i], "--kind") == 0 && hasValue) {
            kinds.emplace_back(argv[++i]);
            if (kinds.back() != "empty" && kinds.back() != "objects" && kinds.back() != "linked")
                return Usage(argv[0]);
        } else if (std::strcmp(argv[i], "--reps") == 0 && hasValue) {
            char* end = nullptr;
            reps = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || reps < 1 || reps > 1000) return Usage(argv[0]);
        } else {
            return Usage(argv[0]);
        }
    }
    if (ns.empty()) ns = {1000, 3000, 10000, 30000, 100000};
    if (kinds.empty()) kinds = {"empty", "objects", "linked"};
    try {
        for (const std::string& kind : kinds) {
            for (long n : ns) {
                const std::string text = Description(kind, n);
                std::vector<double> reads, frees;
                for (long r = 0; r < reps; ++r) {
                    auto start = TClock::now();
                    TComponentPtr<TComponent> root = ReadRootDescription(text);
                    reads.push_back(MsSince(start));
                    start = TClock::now();
                    root.reset();
                    frees.push_back(MsSince(start));
                }
                const double readMs = Median(reads), freeMs = Median(frees);
                std::printf("READ kind=%s n=%ld read_ms=%.2f free_ms=%.2f read_us_per=%.3f free_us_per=%.3f\n",
                            kind.c_str(), n, readMs, freeMs, readMs * 1000 / double(n), freeMs * 1000 / double(n));
                std::fflush(stdout);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "read_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}

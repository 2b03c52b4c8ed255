// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of each inverse DCT's put path (transform and write 8x8 samples), the decoder's
// per-block work. One benchmark iteration is one block, filled the way the decoder fills
// it: cleared with 16-byte stores, then each non-zero coefficient stored on its own. That
// matters: the transform's wide loads then wait for those small stores instead of having
// them forwarded, which a plain block copy would hide. The samples go into a picture
// strip. The "fill" line measures the filling and the loop alone.
//
// Two pools of 1024 blocks: "sparse" blocks coded from picture-like 8x8 areas the way the
// decoder dequantises them (DC as mean * 8, a few AC terms, quantisers 2-10), and "dense"
// blocks with all 64 coefficients set.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codec/dct_reference.h"
#include "codec/idct.h"

namespace quorvan {
namespace {

struct alignas(16) Block {
    int16_t c[64];
};

// A block as the decoder produces it: its non-zero coefficients in scan order.
struct Coded {
    int count = 0;
    uint8_t index[64];
    int16_t value[64];
};

Coded Code(const Block& b) {
    Coded c;
    for (int k = 0; k < 64; ++k)
        if (b.c[k] != 0) {
            c.index[c.count] = static_cast<uint8_t>(k);
            c.value[c.count++] = b.c[k];
        }
    return c;
}

inline void Fill(Block& work, const Coded& c) {
    std::memset(work.c, 0, sizeof work.c);
    benchmark::ClobberMemory();  // keep the clearing stores apart from the coefficients
    for (int k = 0; k < c.count; ++k) work.c[c.index[k]] = c.value[k];
}

constexpr int kPool = 1024;
constexpr int kStride = 640;

double Unit(std::mt19937& rng) {
    return (rng() >> 8) / double(1 << 24);
}

Block SparseBlock(std::mt19937& rng) {
    const double base = 16 + 220 * Unit(rng), gx = 12 * (Unit(rng) - 0.5),
                 gy = 12 * (Unit(rng) - 0.5);
    const double ex = 8 * Unit(rng), ey = 8 * Unit(rng), angle = 6.2832 * Unit(rng);
    const double step = Unit(rng) < 0.4 ? 120 * (Unit(rng) - 0.5) : 0, noise = 6 * Unit(rng);
    double f[64], F[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double v = base + gx * (x - 3.5) + gy * (y - 3.5) + 2 * noise * (Unit(rng) - 0.5);
            if ((x - ex) * std::cos(angle) + (y - ey) * std::sin(angle) > 0) v += step;
            f[8 * y + x] = std::clamp(std::round(v), 0.0, 255.0);
        }
    ReferenceFdct(f, F);
    const int q = 2 + static_cast<int>(rng() % 9);
    Block b;
    QuantiseLikeTheDecoder(F, q, b.c);
    return b;
}

Block DenseBlock(std::mt19937& rng) {
    Block b;
    b.c[0] = static_cast<int16_t>(8 * (rng() % 256));
    for (int k = 1; k < 64; ++k) b.c[k] = static_cast<int16_t>(static_cast<int>(rng() % 601) - 300);
    return b;
}

const std::vector<Coded>& Pool(bool dense) {
    struct Pools {
        std::vector<Coded> sparse, dense;
    };
    static const Pools pools = [] {
        std::mt19937 rng(42);
        Pools p;
        for (int i = 0; i < kPool; ++i) p.sparse.push_back(Code(SparseBlock(rng)));
        for (int i = 0; i < kPool; ++i) p.dense.push_back(Code(DenseBlock(rng)));
        return p;
    }();
    return dense ? pools.dense : pools.sparse;
}

double MeanCount(bool dense) {
    double n = 0;
    for (const Coded& c : Pool(dense)) n += c.count;
    return n / kPool;
}

void BM_Put(benchmark::State& state, const IdctRoutine* r, bool dense) {
    const std::vector<Coded>& pool = Pool(dense);
    static uint8_t strip[8 * kStride];
    Block work;
    int i = 0;
    for (auto _ : state) {
        Fill(work, pool[i]);
        r->transformPut(work.c, strip + (i % 80) * 8, kStride);
        benchmark::ClobberMemory();
        i = (i + 1) & (kPool - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Fill(benchmark::State& state, bool dense) {
    const std::vector<Coded>& pool = Pool(dense);
    Block work;
    int i = 0;
    for (auto _ : state) {
        Fill(work, pool[i]);
        benchmark::DoNotOptimize(work.c);
        benchmark::ClobberMemory();
        i = (i + 1) & (kPool - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// Collects ns per block for the summary below the usual table: the fastest repetition
// when there are several (other work on the machine only ever adds time), else the single
// figure.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "min") {
                    times[name] = run.GetAdjustedRealTime();
                    fromMin.insert(name);
                }
            } else if (!fromMin.count(name)) {
                times[name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times;
    std::set<std::string> fromMin;
};

double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

}  // namespace
}  // namespace quorvan

int main(int argc, char** argv) {
    using namespace quorvan;
    for (const char* set : {"sparse", "dense"}) {
        const bool dense = std::strcmp(set, "dense") == 0;
        benchmark::RegisterBenchmark((std::string("fill/") + set).c_str(), BM_Fill, dense)
            ->ComputeStatistics("min", Min);
        for (const IdctRoutine* r : AvailableIdcts())
            benchmark::RegisterBenchmark((std::string("put/") + r->name + "/" + set).c_str(),
                                         BM_Put, r, dense)
                ->ComputeStatistics("min", Min);
    }
    // Unless told otherwise: several short repetitions in random order, so that a burst of
    // other work on the machine hits some repetitions of every routine, not all of one.
    std::vector<char*> args(argv, argv + argc);
    std::string defaults[] = {"--benchmark_repetitions=9", "--benchmark_min_time=0.1",
                              "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true"};
    bool own = false;
    for (int i = 1; i < argc; ++i)
        own = own || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!own)
        for (std::string& d : defaults) args.push_back(d.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto get = [&](const std::string& name) {
        auto it = reporter.times.find(name);
        return it == reporter.times.end() ? -1.0 : it->second;
    };
    const double fillSparse = get("fill/sparse"), fillDense = get("fill/dense");
    std::printf(
        "\nns per block, filling included (%s). Filling alone: sparse %.1f ns for %.1f"
        " coefficients, dense %.1f ns for %.1f; the transform overlaps those stores, so"
        " the difference is only a rough cost of its own.\n",
        reporter.fromMin.empty() ? "single run" : "fastest repetition", fillSparse,
        MeanCount(false), fillDense, MeanCount(true));
    std::printf("%-8s %10s %10s\n", "routine", "sparse", "dense");
    for (const IdctRoutine* r : AvailableIdcts()) {
        const std::string n = r->name;
        std::printf("%-8s %10.1f %10.1f\n", r->name, get("put/" + n + "/sparse"),
                    get("put/" + n + "/dense"));
    }
    std::printf("selected: %s\n", SelectIdct().name);
    return 0;
}

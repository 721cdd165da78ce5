// Nanoseconds per access check (a granted key, a refused key, a granted key from a remote page)
// beside the time to build the whole capability set at start-up, which should stay under 1 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "context/capability/composition.hpp"
#include "context/capability/expected_table.hpp"
#include "context/capability_set.hpp"

namespace {

using kivo::framework::CallerOrigin;

// The set is built once, in a function-local static, so the check benchmarks time lookups only and
// not the set's construction.
const kivo::framework::CapabilitySet& capability_set() {
    static const auto set = kivo::context::build_capability_set();
    return set;
}

// The two callers differ in both fields, so the remote check shows the extra cost of a non-local
// origin on the same key.
const CallerOrigin hub{true, "kivo://localhost"};
const CallerOrigin remote{false, "https://example.com"};

void check_granted(benchmark::State& state) {
    const auto& set = capability_set();
    // DoNotOptimize keeps each result alive, so the compiler cannot drop the check out of the
    // loop.
    for (auto _ : state) benchmark::DoNotOptimize(set.check("dialog", "open", "main", "main", hub));
}
BENCHMARK(check_granted);

void check_refused(benchmark::State& state) {
    const auto& set = capability_set();
    // Same set, caller and method as check_granted except for the key, so the time difference is
    // that of a refusal.
    for (auto _ : state) benchmark::DoNotOptimize(set.check("window", "set_title", "main", "main", hub));
}
BENCHMARK(check_refused);

void check_remote(benchmark::State& state) {
    const auto& set = capability_set();
    for (auto _ : state) benchmark::DoNotOptimize(set.check("dialog", "open", "main", "main", remote));
}
BENCHMARK(check_remote);

void build_manifests(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kivo::context::build_manifests());
}
BENCHMARK(build_manifests)->Unit(benchmark::kMicrosecond);

// The manifests are built once outside the loop, so this times only resolution plus comparison
// with the expected table.
void resolve_and_compare(benchmark::State& state) {
    const auto manifests = kivo::context::build_manifests();
    for (auto _ : state) {
        // The result is resolved again on each iteration, so each comparison runs on a fresh
        // table.
        auto resolved = kivo::context::resolve_capability(manifests);
        benchmark::DoNotOptimize(kivo::context::capability::capability_differences(resolved));
    }
}
BENCHMARK(resolve_and_compare)->Unit(benchmark::kMicrosecond);

void build_capability_set(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kivo::context::build_capability_set());
}
BENCHMARK(build_capability_set)->Unit(benchmark::kMicrosecond);

// Keeps each run's time in nanoseconds so the summary can put them side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by benchmark name; if a name runs more than once, only its last time is kept.
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // The time per iteration comes in the run's own unit and is converted to ns below; 2.5
            // in kMicrosecond becomes 2500.
            double t = r.GetAdjustedRealTime();
            switch (r.time_unit) {
                case benchmark::kSecond:
                    t *= 1e9;
                    break;
                case benchmark::kMillisecond:
                    t *= 1e6;
                    break;
                case benchmark::kMicrosecond:
                    t *= 1e3;
                    break;
                case benchmark::kNanosecond:
                    break;
            }
            ns[r.benchmark_name()] = t;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A benchmark left out by a filter reads as 0, so the summary line still prints.
    auto at = [&](const char* name) { return reporter.ns.contains(name) ? reporter.ns[name] : 0.0; };
    // 150000 ns becomes 150 us here, and the summary's last figure is then 150 / 1000 = 0.15 of
    // the budget.
    double build_us = at("build_capability_set") / 1e3;
    std::printf(
        "\ncapability: check granted %.0f ns | check refused %.0f ns | check remote %.0f ns | "
        "build set %.1f us (manifests %.1f us, resolve + compare %.1f us) = %.2f of the 1 ms budget\n",
        at("check_granted"), at("check_refused"), at("check_remote"), build_us, at("build_manifests") / 1e3,
        at("resolve_and_compare") / 1e3, build_us / 1000.0);
    return 0;
}

// Time to build the whole application context at start-up (the capability set's manifests and
// resolved table included), beside its parts, with the share of the 2 ms budget it uses.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "context/build_app_context.hpp"
#include "context/capability_set.hpp"
#include "context/config.hpp"
#include "context/global_scripts.hpp"
#include "context/package_info.hpp"

namespace {

using kivo::context::AssetTable;
using kivo::context::EmbeddedAssets;

void build_app_context(benchmark::State& state) {
    // Each iteration builds from an empty AssetTable, so the measured time does not include any
    // asset content.
    for (auto _ : state) benchmark::DoNotOptimize(kivo::context::build_app_context(EmbeddedAssets(AssetTable{})));
}
BENCHMARK(build_app_context)->Unit(benchmark::kMicrosecond);

void build_capability_set(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kivo::context::build_capability_set());
}
BENCHMARK(build_capability_set)->Unit(benchmark::kMicrosecond);

void make_config(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kivo::context::make_config());
}
BENCHMARK(make_config)->Unit(benchmark::kMicrosecond);

void make_package_info(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kivo::context::make_package_info());
}
BENCHMARK(make_package_info)->Unit(benchmark::kMicrosecond);

void global_script_sources(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kivo::context::global_script_sources());
}
BENCHMARK(global_script_sources)->Unit(benchmark::kMicrosecond);

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Times in microseconds, keyed by benchmark name and converted from each run's own unit.
    std::map<std::string, double> us;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            double t = r.GetAdjustedRealTime();
            switch (r.time_unit) {
                case benchmark::kSecond: t *= 1e6; break;
                case benchmark::kMillisecond: t *= 1e3; break;
                case benchmark::kMicrosecond: break;
                // Nanosecond runs are divided by 1000, so 850 ns becomes 0.85 us.
                case benchmark::kNanosecond: t /= 1e3; break;
            }
            us[r.benchmark_name()] = t;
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

    const auto total = reporter.us.find("build_app_context");
    // If build_app_context was filtered out, there is nothing to compare the parts against, so no
    // summary is printed.
    if (total == reporter.us.end()) return 0;
    constexpr double budget_us = 2000.0;
    std::printf("\nbuild_app_context: %.1f us, %.1f%% of the %.0f us budget (%s)\n", total->second,
                100.0 * total->second / budget_us, budget_us, total->second < budget_us ? "within" : "OVER");
    // std::map iterates in name order, so the parts print alphabetically. Each part is timed in
    // its own benchmark, and its share is taken against the whole build's time.
    for (const auto& [name, t] : reporter.us) {
        if (name == "build_app_context") continue;
        std::printf("  %-24s %8.2f us  %5.1f%% of build_app_context\n", name.c_str(), t, 100.0 * t / total->second);
    }
    return 0;
}

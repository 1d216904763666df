// The network answers on the live machine: starting the reachability monitor (socket, run-loop source and the
// first route reading) must stay well under a millisecond; the status read and the address dictionary are what
// the network refresher pays on every change.
#include "deviceBase.h"
#include "reachability/Reachability.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_StartNotifier(benchmark::State& state) {
    for (auto _ : state) {
        auto monitor = Reachability::reachabilityForInternetConnection();
        benchmark::DoNotOptimize(monitor->startNotifier());
        state.PauseTiming();
        monitor.reset();
        state.ResumeTiming();
    }
}

void BM_CurrentStatus(benchmark::State& state) {
    auto monitor = Reachability::reachabilityForInternetConnection();
    for (auto _ : state) benchmark::DoNotOptimize(monitor->currentReachabilityStatus());
}

void BM_GetIPAddresses(benchmark::State& state) {
    deviceBase db{deviceBase::OfflineTag{}};
    for (auto _ : state) benchmark::DoNotOptimize(db.getIPAddresses());
}

void BM_WifiQueries(benchmark::State& state) {
    deviceBase db{deviceBase::OfflineTag{}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.currentWifiSSID());
        benchmark::DoNotOptimize(db.currentWifiBSSID());
    }
}

} // namespace

BENCHMARK(BM_StartNotifier)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurrentStatus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetIPAddresses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WifiQueries)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the main run loop that the monitor attaches to
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What the machine's own facts add to a launch: reading them (processor, topology, graphics, panel, Bluetooth)
// and looking at the primary wired interface and the route, on this machine and on a captured laptop whose
// graphics card is named through the PCI ID database. Aim: well under 5 ms together.
//
//   bench/machine_facts_bench
#include <benchmark/benchmark.h>

#include "deviceBase.h"
#include "host/DeviceRoot.h"
#include "host/MachineFacts.h"

#include <filesystem>

namespace {

const std::filesystem::path kLaptop = std::filesystem::path(TAVRIN_SOURCE_DIR) / "tests/fixtures/devices/thinkpad-t14";

void BM_MachineFactsThisMachine(benchmark::State& state) {
    host::setDeviceRoot("/");
    for (auto _ : state) benchmark::DoNotOptimize(deviceBase::machineProperties(host::machineFacts()));
}

void BM_WiredAddressesAndRouteThisMachine(benchmark::State& state) {
    host::setDeviceRoot("/");
    const deviceBase db{deviceBase::OfflineTag{}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.getWiredAddresses());
        benchmark::DoNotOptimize(db.defaultRouteIsWired());
    }
}

void BM_MachineFactsCapturedLaptop(benchmark::State& state) {
    host::setDeviceRoot(kLaptop);
    for (auto _ : state) benchmark::DoNotOptimize(deviceBase::machineProperties(host::machineFacts()));
    host::setDeviceRoot("/");
}

} // namespace

BENCHMARK(BM_MachineFactsThisMachine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WiredAddressesAndRouteThisMachine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MachineFactsCapturedLaptop)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

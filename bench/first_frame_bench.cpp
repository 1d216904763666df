// Start-up of the windowed application: the time from starting "tavrin" to its first painted overview (offscreen,
// default settings, the program ending right after that frame), beside the time "tavrin --version" takes in the
// same run, which is the floor of starting the program at all. Target: the first frame within 250 ms of the floor.
#include "BenchPrograms.h"
#include "foundation/NSBundle.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using bench::scratchHome;
using bench::tavrinProgram;

// Runs the program to its end; false when it could not be started or did not exit with 0.
bool runToEnd(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> command = {tavrinProgram()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return bench::runToEnd(std::move(command), extraEnvironment) >= 0;
}

void measure(benchmark::State& state, const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!runToEnd(arguments, env)) {
            state.SkipWithError("tavrin did not run to a clean end");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_VersionFloor(benchmark::State& state) { measure(state, {"--version"}, {}); }

void BM_FirstPaintedOverview(benchmark::State& state) {
    measure(state, {}, {"QT_QPA_PLATFORM=offscreen", "TAVRIN_EXIT_AFTER_FIRST_FRAME=1"});
}

BENCHMARK(BM_VersionFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstPaintedOverview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();

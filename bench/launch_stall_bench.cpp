// The launch on a network that never answers: "tavrin report --format json" must end within the launch's refresh
// deadline (Settings "launchRefreshSeconds", 1.5 s) plus 0.3 s, and the first painted window within 250 ms of the
// "tavrin --version" floor, whatever the request's own time-out (30 s) says.
//
// Two silent networks, each started by the benchmark itself:
//  - silent_server: a loopback socket that accepts connections and never answers, named as the update host in the
//    settings of a scratch home;
//  - silent_resolver: a private user, mount and network namespace (unshare) whose /etc/resolv.conf names a loopback
//    name server that never answers, with the default update host. Where unshare is refused, the benchmark says
//    it skipped.
//
//   bench/launch_stall_bench                        5 runs of each
//   TAVRIN_BENCH_RUNS=2 bench/launch_stall_bench    fewer runs
#include "BenchPrograms.h"
#include "foundation/NSBundle.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using bench::scratchHome;
using bench::tavrinProgram;

constexpr double kDeadlineSeconds = 1.5;

// A listening socket on loopback that accepts (the kernel completes the handshake) and never says a word.
int silentServerPort() {
    static const int port = [] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0)
            return -1;
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        return static_cast<int>(ntohs(address.sin_port)); // the socket stays open for the benchmark's life
    }();
    return port;
}

void writeSettings(const std::string& updateHost) {
    const auto folder = std::filesystem::path(scratchHome()) / "config" / "tavrin";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Settings.json") << "{\"updateHost\": \"" << updateHost << "\"}";
}

// A run of the benchmark's own: no cached answer of the user's either, so that every launch asks the network.
double runToEnd(std::vector<std::string> arguments, std::vector<std::string> extraEnvironment) {
    extraEnvironment.push_back("XDG_CACHE_HOME=" + scratchHome() + "/cache");
    return bench::runToEnd(std::move(arguments), extraEnvironment);
}

int runs() {
    if (const char* given = std::getenv("TAVRIN_BENCH_RUNS"); given && std::atoi(given) > 0) return std::atoi(given);
    return 5;
}

void measure(benchmark::State& state, const std::vector<std::string>& arguments, const std::vector<std::string>& env,
             double limitSeconds) {
    double worst = 0;
    for (auto _ : state) {
        const double seconds = runToEnd(arguments, env);
        if (seconds < 0) {
            state.SkipWithError("the program did not run to a clean end");
            return;
        }
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1e3;
    if (limitSeconds > 0) {
        state.counters["limit_ms"] = limitSeconds * 1e3;
        state.SetLabel(worst <= limitSeconds ? "within the limit" : "OVER THE LIMIT");
    }
}

double versionFloorSeconds = 0;

void BM_VersionFloor(benchmark::State& state) {
    double best = 1e9;
    for (auto _ : state) {
        const double seconds = runToEnd({tavrinProgram(), "--version"}, {});
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    versionFloorSeconds = best;
}

void BM_ReportWithSilentServer(benchmark::State& state) {
    const int port = silentServerPort();
    if (port < 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    writeSettings("127.0.0.1:" + std::to_string(port));
    measure(state, {tavrinProgram(), "report", "--format", "json"}, {}, kDeadlineSeconds + 0.3);
}

void BM_FirstFrameWithSilentServer(benchmark::State& state) {
    const int port = silentServerPort();
    writeSettings("127.0.0.1:" + std::to_string(port));
    measure(state, {tavrinProgram()}, {"QT_QPA_PLATFORM=offscreen", "TAVRIN_EXIT_AFTER_FIRST_FRAME=1"},
            versionFloorSeconds > 0 ? versionFloorSeconds + 0.25 : 0);
}

// The report inside a private namespace whose only name server is a silent loopback socket.
void BM_ReportWithSilentResolver(benchmark::State& state) {
    writeSettings("update.tavrin.example");
    const auto folder = std::filesystem::path(scratchHome());
    std::ofstream(folder / "resolv.conf") << "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n";
    // Inside: loopback up, resolv.conf replaced, a UDP and TCP name server on port 53 that never answers, then the
    // report timed by the shell itself (so that namespace set-up does not count).
    const std::string script = "ip link set lo up || exit 3; mount --bind '" + (folder / "resolv.conf").string() +
                               "' /etc/resolv.conf || exit 3; "
                               "python3 -c 'import socket,time\n"
                               "u=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);u.bind((\"127.0.0.1\",53))\n"
                               "t=socket.socket();t.bind((\"127.0.0.1\",53));t.listen(8)\n"
                               "open(\"" +
                               (folder / "ready").string() +
                               "\",\"w\").close();time.sleep(3600)' & "
                               "while [ ! -e '" +
                               (folder / "ready").string() +
                               "' ]; do sleep 0.01; done; "
                               "s=$(date +%s%N); '" +
                               tavrinProgram() +
                               "' report --format json >/dev/null 2>&1; r=$?; e=$(date +%s%N); "
                               "rm -f '" +
                               (folder / "ready").string() + "'; kill %1; echo $(( (e - s) / 1000 )) > '" +
                               (folder / "elapsed").string() + "'; exit $r";
    double worst = 0;
    for (auto _ : state) {
        std::filesystem::remove(folder / "elapsed");
        if (runToEnd({"unshare", "--user", "--map-root-user", "--mount", "--net", "sh", "-c", script}, {}) < 0) {
            std::printf("silent_resolver: skipped, unshare of a user, mount and network namespace was refused here\n");
            state.SkipWithError("unshare refused: skipped");
            return;
        }
        long micros = 0;
        std::ifstream(folder / "elapsed") >> micros;
        const double seconds = micros / 1e6;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["limit_ms"] = (kDeadlineSeconds + 0.3) * 1e3;
    state.SetLabel(worst <= kDeadlineSeconds + 0.3 ? "within the limit" : "OVER THE LIMIT");
}

} // namespace

int main(int argc, char** argv) {
    const int n = runs();
    benchmark::RegisterBenchmark("version_floor", BM_VersionFloor)
        ->UseManualTime()
        ->Iterations(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("silent_server/report_json", BM_ReportWithSilentServer)
        ->UseManualTime()
        ->Iterations(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("silent_server/first_frame", BM_FirstFrameWithSilentServer)
        ->UseManualTime()
        ->Iterations(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("silent_resolver/report_json", BM_ReportWithSilentResolver)
        ->UseManualTime()
        ->Iterations(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

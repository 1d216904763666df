// The whole "tavrin report --format json" process (with the online refresh, and --offline) side by side with
// "lshw -json" on this machine, and beside an empty program linked only against QtCore and ICU (the floor), the
// runs taken round-robin: wall time of each run (spawn to exit) and the peak resident memory of the child (wait4's
// rusage). After the runs it prints the ratios of the median wall times and the peak memories. Aims: the report at
// most 0.12 of lshw's time, --offline at most 0.10 and within the floor + 6 ms; peak memory at most lshw's.
// Beside them, the offline report over the captured laptop and over the same capture grown to 64 power supplies and
// 256 network interfaces (made in a scratch folder at the start): aim, the large tree in less than twice the time.
//
//   bench/report_bench                       7 runs of each
//   TAVRIN_BENCH_RUNS=3 bench/report_bench   fewer runs (lshw can take seconds as root on real hardware)
//   TAVRIN_BIN=/path/to/tavrin               another build of the program
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double seconds;
    long maxRssKiB;
};

struct Program {
    std::string name;
    std::vector<std::string> arguments; // arguments[0] is the executable
    std::vector<Sample> samples;
    std::string failure; // why it could not be measured
};

std::optional<std::string> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin:/usr/sbin:/sbin";
    dirs += ":/usr/sbin:/sbin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

std::string tavrinPath() {
    if (const char* given = std::getenv("TAVRIN_BIN")) return given;
    // bench/report_bench sits one folder below the program in the build tree.
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path().parent_path() / "tavrin").string();
}

// One run: spawn with output thrown away, wait, and take the child's own peak memory from wait4.
std::optional<Sample> runOnce(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, arguments[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return Sample{std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

// The runs are taken round-robin before the benchmarks report them, so that every program meets the same moments
// of the machine (a burst of load elsewhere shifts all of them rather than one).
void measureRoundRobin(const std::vector<Program*>& programs, int rounds) {
    for (Program* program : programs) {
        if (access(program->arguments[0].c_str(), X_OK) != 0)
            program->failure = program->arguments[0] + " is not there";
    }
    for (int round = 0; round < rounds; ++round) {
        for (Program* program : programs) {
            if (!program->failure.empty()) continue;
            if (const auto sample = runOnce(program->arguments))
                program->samples.push_back(*sample);
            else
                program->failure = program->name + " did not finish successfully";
        }
    }
    for (Program* program : programs) {
        if (!program->failure.empty()) program->samples.clear();
    }
}

void runProgram(benchmark::State& state, Program& program) {
    if (!program.failure.empty()) {
        state.SkipWithError(program.failure.c_str());
        return;
    }
    size_t next = 0;
    for (auto _ : state) state.SetIterationTime(program.samples.at(next++).seconds);
}

Program& tavrin() {
    static Program program{"tavrin report --format json", {tavrinPath(), "report", "--format", "json"}, {}};
    return program;
}

Program& tavrinOffline() {
    static Program program{
        "tavrin report --format json --offline", {tavrinPath(), "report", "--format", "json", "--offline"}, {}};
    return program;
}

Program& floorProgram() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    static Program program{"empty QtCore+ICU program", {(self.parent_path() / "qtcore_icu_floor").string()}, {}};
    return program;
}

Program& lshw() {
    static Program program{"lshw -json", {findOnPath("lshw").value_or("/usr/bin/lshw"), "-json"}, {}};
    return program;
}

const std::filesystem::path kLaptop = std::filesystem::path(TAVRIN_SOURCE_DIR) / "tests/fixtures/devices/thinkpad-t14";

// The laptop capture grown to 64 power supplies (its battery and adapter, copied) and 256 network interfaces (its
// Ethernet interface, copied with addresses of their own).
std::filesystem::path largeTree(const std::filesystem::path& scratch) {
    namespace fs = std::filesystem;
    const auto root = scratch / "large-tree";
    fs::remove_all(root);
    fs::copy(kLaptop, root, fs::copy_options::recursive);
    const auto supplies = root / "sys/class/power_supply";
    for (int i = 1; i < 32; ++i) {
        fs::copy(supplies / "BAT0", supplies / ("BAT" + std::to_string(i)), fs::copy_options::recursive);
        fs::copy(supplies / "AC", supplies / ("AC" + std::to_string(i)), fs::copy_options::recursive);
    }
    auto device = nlohmann::json::parse(std::ifstream(root / "device.json"));
    auto& interfaces = device["interfaces"];
    nlohmann::json ethernet;
    for (const auto& interface : interfaces) {
        if (interface.value("name", "") == "eth0") ethernet = interface;
    }
    for (int i = static_cast<int>(interfaces.size()); i < 256; ++i) {
        auto copy = ethernet;
        copy["name"] = "eth" + std::to_string(i);
        copy["addresses"] = nlohmann::json::array(
            {{{"family", "ipv4"}, {"address", "10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1"}},
             {{"family", "ipv6"}, {"address", "fd00::" + std::to_string(i)}}});
        interfaces.push_back(copy);
    }
    std::ofstream(root / "device.json") << device.dump(1);
    return root;
}

Program& laptopReport() {
    static Program program{"tavrin report --offline, laptop capture",
                           {tavrinPath(), "report", "--format", "json", "--offline", "--device-root", kLaptop.string()},
                           {}};
    return program;
}

Program& largeTreeReport(const std::filesystem::path& root = {}) {
    static Program program{"tavrin report --offline, 64 supplies and 256 interfaces",
                           {tavrinPath(), "report", "--format", "json", "--offline", "--device-root", root.string()},
                           {}};
    return program;
}

double median(std::vector<Sample> samples) {
    std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
    const size_t n = samples.size();
    return n % 2 ? samples[n / 2].seconds : (samples[n / 2 - 1].seconds + samples[n / 2].seconds) / 2;
}

long peak(const std::vector<Sample>& samples) {
    long most = 0;
    for (const auto& s : samples) most = std::max(most, s.maxRssKiB);
    return most;
}

int runs() {
    if (const char* given = std::getenv("TAVRIN_BENCH_RUNS")) {
        const int n = std::atoi(given);
        if (n > 0) return n;
    }
    return 7;
}

void BM_TavrinReportJson(benchmark::State& state) { runProgram(state, tavrin()); }
void BM_TavrinReportJsonOffline(benchmark::State& state) { runProgram(state, tavrinOffline()); }
void BM_Floor(benchmark::State& state) { runProgram(state, floorProgram()); }
void BM_LshwJson(benchmark::State& state) { runProgram(state, lshw()); }
void BM_LaptopReport(benchmark::State& state) { runProgram(state, laptopReport()); }
void BM_LargeTreeReport(benchmark::State& state) { runProgram(state, largeTreeReport()); }

} // namespace

int main(int argc, char** argv) {
    // The report must neither read nor write the user's own defaults while it is measured.
    char pattern[] = "/tmp/tavrin-bench-XXXXXX";
    const char* scratch = mkdtemp(pattern);
    if (scratch) {
        setenv("XDG_CONFIG_HOME", scratch, 1);
        setenv("XDG_CACHE_HOME", scratch, 1);
        largeTreeReport(largeTree(scratch));
    }
    measureRoundRobin({&tavrin(), &tavrinOffline(), &floorProgram(), &lshw(), &laptopReport(), &largeTreeReport()},
                      runs());
    if (scratch) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }

    benchmark::RegisterBenchmark("tavrin_report_json", BM_TavrinReportJson)
        ->UseManualTime()
        ->Iterations(runs())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tavrin_report_json_offline", BM_TavrinReportJsonOffline)
        ->UseManualTime()
        ->Iterations(runs())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("qtcore_icu_floor", BM_Floor)
        ->UseManualTime()
        ->Iterations(runs())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("lshw_json", BM_LshwJson)
        ->UseManualTime()
        ->Iterations(runs())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tavrin_report_laptop_capture", BM_LaptopReport)
        ->UseManualTime()
        ->Iterations(runs())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tavrin_report_64_supplies_256_interfaces", BM_LargeTreeReport)
        ->UseManualTime()
        ->Iterations(runs())
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& laptop = laptopReport().samples;
    const auto& large = largeTreeReport().samples;
    if (!laptop.empty() && !large.empty())
        std::printf("\nlaptop capture %.1f ms, 64 supplies and 256 interfaces %.1f ms: ratio %.2f (aim: below 2)\n",
                    median(laptop) * 1e3, median(large) * 1e3, median(large) / median(laptop));
    const auto& t = tavrin().samples;
    const auto& l = lshw().samples;
    if (t.empty() || l.empty()) {
        std::printf("\nno comparison: %s\n", t.empty() ? "tavrin did not run" : "lshw did not run");
        return 0;
    }
    const double tm = median(t), lm = median(l);
    std::printf("\nmedian wall time: tavrin %.1f ms, lshw %.1f ms; ratio tavrin/lshw %.3f (aim: at most 0.120)\n",
                tm * 1e3, lm * 1e3, tm / lm);
    std::printf("peak resident memory: tavrin %ld KiB, lshw %ld KiB (aim: tavrin at most lshw)\n", peak(t), peak(l));
    const auto& o = tavrinOffline().samples;
    const auto& f = floorProgram().samples;
    if (!o.empty()) {
        std::printf("--offline: %.1f ms, ratio to lshw %.3f (aim: at most 0.100), peak %ld KiB\n", median(o) * 1e3,
                    median(o) / lm, peak(o));
        if (!f.empty())
            std::printf(
                "floor (empty QtCore+ICU program): %.1f ms; --offline is floor + %.1f ms (aim: at most +6 ms)\n",
                median(f) * 1e3, (median(o) - median(f)) * 1e3);
    }
    std::printf("runs: %zu of each\n", std::min(t.size(), l.size()));
    return 0;
}

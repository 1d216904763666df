// What the open sensor page costs while readings flow: the share of one core the whole process uses (every
// thread: the sources' queues, the main thread's card updates and the table's redraws), on the offscreen platform,
// with a device that has every motion sensor, a barometer, and a GPS log replayed at one fix a second.
// Target: under 2 % of one core. Measured on an 8-core virtual machine shared with other builds: 0.6 to 1.5 %
// (0.6 to 0.7 % at a load of 7, 1.1 to 1.5 % at a load of 20).
#include "SensorTableViewController.h"

#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "host/DeviceRoot.h"
#include "uikit/UIStoryboard.h"
#include "uikit/gui/UIKitPrivate.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr double kMeasuredSeconds = 5.0;

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string withChecksum(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    return "$" + body + NSString::stringWithFormat("*%02X", static_cast<unsigned>(sum)) + "\r\n";
}

// A device lying on a table; a receiver walking north at one fix a second for ten minutes.
std::filesystem::path makeDevice() {
    const auto root = std::filesystem::temp_directory_path() / ("tavrin-sensor-bench-" + std::to_string(getpid()));
    const auto iio = root / "sys/bus/iio/devices";
    write(iio / "iio:device0/in_accel_x_raw", "12\n");
    write(iio / "iio:device0/in_accel_y_raw", "-30\n");
    write(iio / "iio:device0/in_accel_z_raw", "978\n");
    write(iio / "iio:device0/in_accel_scale", "0.01\n");
    for (const char* axis : {"x", "y", "z"})
        write(iio / "iio:device1" / (std::string("in_anglvel_") + axis + "_raw"), "3\n");
    write(iio / "iio:device1/in_anglvel_scale", "0.001\n");
    write(iio / "iio:device2/in_magn_x_raw", "5\n");
    write(iio / "iio:device2/in_magn_y_raw", "21\n");
    write(iio / "iio:device2/in_magn_z_raw", "-39\n");
    write(iio / "iio:device2/in_magn_scale", "0.01\n");
    write(iio / "iio:device3/in_pressure_input", "100.812\n");
    std::string log;
    for (int second = 0; second < 600; ++second) {
        const int minutes = second / 60, seconds = second % 60;
        log += withChecksum(NSString::stringWithFormat(
            "GPRMC,12%02d%02d.00,A,4807.%03d,N,01131.000,E,1.2,0.0,010125,,,A", minutes, seconds, second % 1000));
    }
    write(root / "gps.nmea", log);
    return root;
}

void BM_OpenSensorPage(benchmark::State& state) {
    const auto root = makeDevice();
    host::setDeviceRoot(root);
    auto page = std::dynamic_pointer_cast<SensorTableViewController>(
        UIStoryboard::storyboardWithName("Main")->instantiateViewControllerWithIdentifier("sensors"));
    if (!page) {
        state.SkipWithError("the layout has no sensor page");
        return;
    }
    QWidget* widget = page->view().impl().widget;
    widget->resize(390, 1000);
    widget->show();
    NSRunLoop::mainRunLoop().runForInterval(1.5); // sources started, first fixes drawn

    double cpuPercent = 0;
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        NSRunLoop::mainRunLoop().runForInterval(kMeasuredSeconds);
        const double cpu = processCpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        cpuPercent = 100.0 * cpu / wall;
        state.SetIterationTime(wall);
    }
    state.counters["core_percent"] = cpuPercent;

    page->viewDidDisappear(false);
    widget->hide();
    page.reset();
    host::setDeviceRoot("/");
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_OpenSensorPage)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What the open sensor page costs while readings flow: the share of one core the whole process uses (every
// thread: the sources' queues, the main thread's card updates and the table's redraws), on the offscreen platform,
// with a device that has every motion sensor, a barometer, and a GPS log replayed at one fix a second.
// Target: under 2 % of one core. Measured on an 8-core virtual machine shared with other builds: 0.6 to 1.5 %
// (0.6 to 0.7 % at a load of 7, 1.1 to 1.5 % at a load of 20).
// With the traces under the cards: the page in a window tall enough to show every card and every trace (so each
// trace row really paints), and the cost of painting one full trace (30 s of three axes at ten readings a second).
// Measured with traces, same machine, at a load of 10 to 13: 1.4 to 1.6 % (1000 points high) and 1.4 to 1.9 %
// (2000, every trace showing); the page without traces at a load of 16 to 19: 1.3 to 1.5 %. One full trace paints
// in 0.19 to 0.26 ms: five traces twice a second are 0.2 to 0.3 % of a core.
#include "SensorTableViewController.h"

#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "host/DeviceRoot.h"
#include "uikit/UIStoryboard.h"
#include "uikit/gui/PlotPainter.h"
#include "uikit/gui/UIKitPrivate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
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

// The page open for kMeasuredSeconds at a time, in a window of the given height (points).
void BM_OpenSensorPage(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const auto root = makeDevice();
    host::setDeviceRoot(root);
    auto page = std::dynamic_pointer_cast<SensorTableViewController>(
        UIStoryboard::storyboardWithName("Main")->instantiateViewControllerWithIdentifier("sensors"));
    if (!page) {
        state.SkipWithError("the layout has no sensor page");
        return;
    }
    QWidget* widget = page->view().impl().widget;
    widget->resize(390, height);
    widget->show();
    page->viewWillAppear(false);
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
// 1000 points: the first cards and their traces; 2000: every card and every trace at once.
BENCHMARK(BM_OpenSensorPage)->Arg(1000)->Arg(2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

// One trace row painted as the table paints it, full: 300 readings of three axes, phone width.
void BM_PaintFullTrace(benchmark::State& state) {
    SensorTrace trace({"X", "Y", "Z"}, "g");
    for (int i = 0; i <= 300; ++i) {
        const double t = i * 0.1;
        trace.add(t, {0.01 * std::sin(t * 3), 0.02 * std::cos(t * 5), -1 + 0.01 * std::sin(t * 7)});
    }
    const UIPlotData data = trace.plot(30);
    QImage image(358, 84, QImage::Format_ARGB32_Premultiplied);
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPainter painter(&image);
        benchmark::DoNotOptimize(uikitgui::paintPlot(painter, QRectF(image.rect()), data, palette, font));
    }
    const double perPaint =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    // Every card's trace (five at most) repainted twice a second: the share of one core that costs.
    state.counters["core_percent_5_traces_at_2Hz"] = 100.0 * perPaint * 5 * 2;
}
BENCHMARK(BM_PaintFullTrace)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

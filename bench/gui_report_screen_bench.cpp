// The report screen on Qt's offscreen platform: the time from opening the screen to the preview loaded in the web
// engine (first open of the process, which starts the engine, and later opens), and the engine's page processes
// and their memory while the screen is open and after it has closed.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gui_report_screen_bench
#include "InfoCatalogue.h"
#include "ReportViewController.h"
#include "foundation/NSRunLoop.h"
#include "uikit/UIApplication.h"
#include "uikit/UIWindow.h"
#include "webkit/WebEngineView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

class BenchDelegate : public UIApplicationDelegate, public InfoCatalogue {
public:
    bool application_didFinishLaunchingWithOptions(UIApplication&) override { return true; }
};

// A catalogue of the usual size: eight pages of twenty rows.
std::shared_ptr<PageList> catalogue() {
    auto pages = std::make_shared<PageList>();
    for (int p = 0; p < 8; ++p) {
        ItemList page;
        for (int r = 0; r < 20; ++r) {
            auto item = std::make_shared<SysInfoData>();
            item->section = "Section " + std::to_string(p) + "." + std::to_string(r / 5);
            item->infoLabel = "Label " + std::to_string(r);
            item->infoValue = "Value " + std::to_string(r) + " <&>";
            item->reportInfo = true;
            page.push_back(item);
        }
        pages->push_back(std::move(page));
    }
    return pages;
}

struct EngineProcesses {
    int pages = 0;         // page (renderer) processes: forked by the engine's zygote, so grandchildren of ours
    long pagesRssKiB = 0;  // their resident memory
    long engineRssKiB = 0; // every engine process's resident memory, zygotes included
};

long residentKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

EngineProcesses engineProcesses() {
    std::map<int, int> parentOf;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        int parent = 0;
        rest >> state >> parent;
        parentOf[std::stoi(name)] = parent;
    }
    EngineProcesses found;
    const int self = getpid();
    for (const auto& [pid, parent] : parentOf) {
        if (parent == self) {
            found.engineRssKiB += residentKiB(pid);
        } else if (parentOf.count(parent) && parentOf[parent] == self) {
            const long rss = residentKiB(pid);
            ++found.pages;
            found.pagesRssKiB += rss;
            found.engineRssKiB += rss;
        }
    }
    return found;
}

// Opens the screen in a window and returns when its preview has loaded; the seconds it took. shownSeconds (when
// given) is when the screen was on screen, before the engine had drawn the preview.
double openReport(UIWindow& window, std::shared_ptr<ReportViewController>& screen, double* shownSeconds = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    screen = std::make_shared<ReportViewController>();
    screen->view(); // loads the view: the web view and its engine
    bool loaded = false;
    if (auto view = screen->reportView.lock()) view->setLoadFinishedHandler([&](bool) { loaded = true; });
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    if (shownSeconds) *shownSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    NSRunLoop::mainRunLoop().runUntil([&] { return loaded; }, 60);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void closeReport(UIWindow& window, std::shared_ptr<ReportViewController>& screen) {
    window.setRootViewController(std::make_shared<UIViewController>());
    screen.reset();
}

void waitForPageProcesses(int count) {
    NSRunLoop::mainRunLoop().runUntil([&] { return engineProcesses().pages <= count; }, 10);
}

void BM_ReportScreenFirstOpen(benchmark::State& state) {
    UIWindow window;
    window.setRemembersGeometry(false);
    window.setSize({800, 600});
    std::shared_ptr<ReportViewController> screen;
    double shown = 0;
    double moduleSeconds = 0;
    for (auto _ : state) {
        // Loading the engine's module is part of the first open; timed on its own as well.
        const auto start = std::chrono::steady_clock::now();
        WebKitEngineModuleLoad();
        moduleSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(moduleSeconds + openReport(window, screen, &shown));
    }
    state.counters["module_ms"] = moduleSeconds * 1000;
    state.counters["shown_ms"] = (moduleSeconds + shown) * 1000;
    const auto open = engineProcesses();
    closeReport(window, screen);
    waitForPageProcesses(0);
    const auto closed = engineProcesses();
    state.counters["pages_open"] = open.pages;
    state.counters["page_MiB_open"] = open.pagesRssKiB / 1024.0;
    state.counters["engine_MiB_open"] = open.engineRssKiB / 1024.0;
    state.counters["pages_closed"] = closed.pages;
    state.counters["engine_MiB_closed"] = closed.engineRssKiB / 1024.0;
}
BENCHMARK(BM_ReportScreenFirstOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReportScreenReopen(benchmark::State& state) {
    UIWindow window;
    window.setRemembersGeometry(false);
    window.setSize({800, 600});
    std::shared_ptr<ReportViewController> screen;
    for (auto _ : state) {
        state.SetIterationTime(openReport(window, screen));
        closeReport(window, screen);
    }
    waitForPageProcesses(0);
    state.counters["pages_closed"] = engineProcesses().pages;
    state.counters["views_alive"] = WebKitEngineModuleLoad() ? WebKitEngineModuleLoad()->liveViews() : -1;
}
BENCHMARK(BM_ReportScreenReopen)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    BenchDelegate delegate;
    delegate.setDetailPages(catalogue());
    UIApplication::sharedApplication().setDelegate(&delegate);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    std::_Exit(0);
}

// Loading the web engine module with the dynamic loader, from the folders the windowed module is looked for in.
#include "WebEngineView.h"

#include "host/ProgramModule.h"

#include <atomic>
#include <mutex>

namespace {

constexpr const char* kEntryPoint = "tavrinWebKitEngineModule";

std::atomic<const WebKitEngineModule*> loadedModule{nullptr};

} // namespace

const WebKitEngineModule* WebKitEngineModuleLoad(std::string* error) {
    static std::mutex loading;
    std::lock_guard lock(loading);
    if (auto* module = loadedModule.load()) return module;
    auto* module =
        static_cast<const WebKitEngineModule*>(loadProgramModule(WebKitEngineModuleFileName, kEntryPoint, error));
    loadedModule.store(module);
    return module;
}

const WebKitEngineModule* WebKitEngineModuleIfLoadedForTesting() { return loadedModule.load(); }

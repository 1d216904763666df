// Loading the web engine module with the dynamic loader, from the folders the windowed module is looked for in.
#include "WebEngineView.h"

#include "foundation/NSBundle.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

constexpr const char* kEntryPoint = "tavrinWebKitEngineModule";

std::atomic<const WebKitEngineModule*> loadedModule{nullptr};

} // namespace

const WebKitEngineModule* WebKitEngineModuleLoad(std::string* error) {
    static std::mutex loading;
    std::lock_guard lock(loading);
    if (auto* module = loadedModule.load()) return module;
    std::string reasons;
    if (const auto dir = NSBundle::executableDirectory()) {
        // Beside the program in the build tree (tests and benchmarks one folder below), under lib/tavrin when
        // installed; never from a path taken from the environment.
        for (const auto& candidate : {*dir / WebKitEngineModuleFileName, dir->parent_path() / WebKitEngineModuleFileName,
                                      dir->parent_path() / "lib" / "tavrin" / WebKitEngineModuleFileName}) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(candidate, ec)) continue;
            void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                if (const char* reason = dlerror()) reasons = reason;
                continue;
            }
            auto entry = reinterpret_cast<const WebKitEngineModule* (*)()>(dlsym(handle, kEntryPoint));
            if (const WebKitEngineModule* module = entry ? entry() : nullptr) {
                loadedModule.store(module); // stays loaded for the life of the process
                return module;
            }
            reasons = candidate.string() + " has no " + kEntryPoint;
            dlclose(handle);
        }
    }
    if (error)
        *error = reasons.empty() ? std::string(WebKitEngineModuleFileName) + " was not found beside the program" : reasons;
    return nullptr;
}

const WebKitEngineModule* WebKitEngineModuleIfLoadedForTesting() { return loadedModule.load(); }

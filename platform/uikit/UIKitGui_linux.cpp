// Loading the windowed module with the dynamic loader.
#include "UIKitGui.h"

#include "foundation/NSBundle.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kEntryPoint = "tavrinGuiModule";

std::atomic<const UIKitGuiModule*> loadedModule{nullptr};

std::vector<std::filesystem::path> moduleCandidates() {
    const auto found = NSBundle::executableDirectory();
    if (!found) return {};
    const auto& dir = *found;
    // The build tree keeps the module beside the program (tests and benchmarks one folder below); an installed
    // program finds it under lib/tavrin next to its bin folder.
    return {dir / UIKitGuiModuleFileName, dir.parent_path() / UIKitGuiModuleFileName,
            dir.parent_path() / "lib" / "tavrin" / UIKitGuiModuleFileName};
}

} // namespace

const UIKitGuiModule* UIKitGuiModuleLoad(std::string* error) {
    static std::mutex loading;
    std::lock_guard lock(loading);
    if (auto* module = loadedModule.load()) return module;
    std::string reasons;
    for (const auto& candidate : moduleCandidates()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (const char* reason = dlerror()) reasons = reason;
            continue;
        }
        auto entry = reinterpret_cast<const UIKitGuiModule* (*)()>(dlsym(handle, kEntryPoint));
        const UIKitGuiModule* module = entry ? entry() : nullptr;
        if (!module) {
            reasons = candidate.string() + " has no " + kEntryPoint;
            dlclose(handle);
            continue;
        }
        // Stays loaded for the life of the process.
        loadedModule.store(module);
        return module;
    }
    if (error) *error = reasons.empty() ? std::string(UIKitGuiModuleFileName) + " was not found beside the program" : reasons;
    return nullptr;
}

const UIKitGuiModule* UIKitGuiModuleIfLoaded() { return loadedModule.load(); }

void UIKitGuiModuleUseLinked(const UIKitGuiModule* module) { loadedModule.store(module); }

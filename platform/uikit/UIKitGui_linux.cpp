// Loading the windowed module with the dynamic loader.
#include "UIKitGui.h"

#include "host/ProgramModule.h"

#include <atomic>
#include <mutex>

namespace {

constexpr const char* kEntryPoint = "tavrinGuiModule";

std::atomic<const UIKitGuiModule*> loadedModule{nullptr};

} // namespace

const UIKitGuiModule* UIKitGuiModuleLoad(std::string* error) {
    static std::mutex loading;
    std::lock_guard lock(loading);
    if (auto* module = loadedModule.load()) return module;
    auto* module = static_cast<const UIKitGuiModule*>(loadProgramModule(UIKitGuiModuleFileName, kEntryPoint, error));
    loadedModule.store(module);
    return module;
}

const UIKitGuiModule* UIKitGuiModuleIfLoaded() { return loadedModule.load(); }

void UIKitGuiModuleUseLinked(const UIKitGuiModule* module) { loadedModule.store(module); }

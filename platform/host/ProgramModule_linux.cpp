// Finding and loading shared objects with the dynamic loader.
#include "ProgramModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace {

std::mutex loadedMutex;
// Every library loaded once, by the name it was asked for; the entries are never removed.
std::map<std::string, std::unique_ptr<LoadedLibrary>, std::less<>>& loadedLibraries() {
    static auto* libraries = new std::map<std::string, std::unique_ptr<LoadedLibrary>, std::less<>>;
    return *libraries;
}

} // namespace

const LoadedLibrary* LoadedLibrary::system(const char* soname, std::string* error) {
    std::lock_guard lock(loadedMutex);
    auto& libraries = loadedLibraries();
    if (auto it = libraries.find(soname); it != libraries.end()) return it->second.get();
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* reason = dlerror();
            *error = reason ? reason : std::string(soname) + " cannot be loaded";
        }
        return nullptr;
    }
    return libraries.emplace(soname, std::make_unique<LoadedLibrary>(handle)).first->second.get();
}

void* LoadedLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

const void* loadProgramModule(const char* fileName, const char* entryPoint, std::string* error) {
    std::vector<std::filesystem::path> candidates;
    std::error_code exeError;
    if (const auto exe = std::filesystem::read_symlink("/proc/self/exe", exeError); !exeError) {
        const auto dir = exe.parent_path();
        // The build tree keeps modules beside the program (tests and benchmarks one folder below); an installed
        // program finds them under lib/tavrin next to its bin folder.
        candidates = {dir / fileName, dir.parent_path() / fileName, dir.parent_path() / "lib" / "tavrin" / fileName};
    }
    std::string reasons;
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            if (const char* reason = dlerror()) reasons = reason;
            continue;
        }
        auto entry = reinterpret_cast<const void* (*)()>(dlsym(handle, entryPoint));
        if (const void* module = entry ? entry() : nullptr) return module;
        reasons = candidate.string() + " has no " + entryPoint;
        dlclose(handle);
    }
    if (error) *error = reasons.empty() ? std::string(fileName) + " was not found beside the program" : reasons;
    return nullptr;
}

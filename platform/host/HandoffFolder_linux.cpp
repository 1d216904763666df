// Hand-off folders on Linux: made with mkdtemp (host/PrivateFolder.h), held with flock(2) on the folder itself for
// the run's lifetime (the descriptor is closed on exec, so programs started by the run do not hold it).
#include "host/HandoffFolder.h"

#include "host/PrivateFolder.h"
#include "host/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

namespace host {

namespace {

struct HeldFolder {
    std::filesystem::path path;
    UniqueFd lock;
};

std::mutex& heldMutex() {
    static std::mutex mutex;
    return mutex;
}

// This run's folders, by parent and prefix; never freed, so that the locks last until the process ends.
std::map<std::string, HeldFolder>& heldFolders() {
    static auto* folders = new std::map<std::string, HeldFolder>;
    return *folders;
}

UniqueFd openFolder(const std::filesystem::path& folder) {
    return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

void removeEmptyFoldersAtExit() {
    std::lock_guard lock(heldMutex());
    for (const auto& [key, held] : heldFolders()) ::rmdir(held.path.c_str()); // fails, as it should, when not empty
}

} // namespace

std::filesystem::path handoffParentFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime == '/' ? std::filesystem::path(runtime) : std::filesystem::path("/tmp");
}

std::optional<std::filesystem::path> handoffFolder(const std::filesystem::path& parent, const std::string& prefix) {
    std::lock_guard lock(heldMutex());
    const std::string key = (parent / prefix).string();
    auto& folders = heldFolders();
    if (const auto found = folders.find(key); found != folders.end()) {
        struct stat info {};
        if (::fstat(found->second.lock.get(), &info) == 0 && info.st_nlink > 0 &&
            std::filesystem::is_directory(found->second.path))
            return found->second.path;
        folders.erase(found); // removed under us: make another
    }
    const auto made = makePrivateFolder(parent, prefix);
    if (!made) return std::nullopt;
    UniqueFd held = openFolder(*made);
    if (!held || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
        ::rmdir(made->c_str());
        return std::nullopt;
    }
    static const bool registered = std::atexit(removeEmptyFoldersAtExit) == 0;
    (void)registered;
    folders[key] = HeldFolder{*made, std::move(held)};
    return *made;
}

size_t removeEndedHandoffFolders(const std::filesystem::path& parent, const std::string& prefix) {
    size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        const UniqueFd folder = openFolder(it->path());
        // Held by a run still going (this one included: its own lock is another open of the folder).
        if (!folder || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // An empty one may be a run's that has just made it and not yet locked it; an ended run leaves none empty.
        std::error_code listing;
        if (std::filesystem::is_empty(it->path(), listing) || listing) continue;
        std::error_code removing;
        if (std::filesystem::remove_all(it->path(), removing) > 0 && !removing) ++removed;
    }
    return removed;
}

} // namespace host

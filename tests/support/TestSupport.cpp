/*
 * Implements the shared test helpers. Fixture and build paths come from build-time macros, and a
 * per-process temporary home is set through environment variables. Temporary folders remove
 * themselves and can hold plain files or executable scripts, and shell commands can be run with
 * their standard output captured. ScopedEnvironment and ScopedDeviceRoot each record the prior
 * value before changing it, and their destructors put that value back.
 */
#include "TestSupport.h"

#include "host/DeviceRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

std::filesystem::path fixturesDir() { return TAVRIN_FIXTURES_DIR; }
std::filesystem::path deviceFixture(const std::string& name) { return fixturesDir() / "devices" / name; }
std::filesystem::path binaryDir() { return TAVRIN_BINARY_DIR; }

void isolateUserFiles() {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/tavrin-test-home-XXXXXX";
    const char* dir = mkdtemp(pattern);
    // When no folder can be made, the environment is left unchanged and tests run against the real
    // home.
    if (!dir) return;
    std::filesystem::path home(dir);
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "Documents");
    // Overwrite is 1, so any value inherited from the shell is replaced; this must run before
    // anything reads these variables.
    setenv("HOME", dir, 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
}

TempDir::TempDir() {
    char pattern[] = "/tmp/tavrin-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    // Unlike isolateUserFiles, failure throws here, so every TempDir holds a directory it created.
    if (!dir) throw std::runtime_error("mkdtemp failed");
    path_ = dir;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing, even when the folder is already
    // gone.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& content) const {
    auto file = path_ / relative;
    // Intermediate folders are created, so a relative name such as
    // "sys/class/power_supply/BAT0/type" works in an empty tree.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

std::filesystem::path TempDir::writeProgram(const std::string& relative, const std::string& content) const {
    auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    auto partial = file;
    partial += ".partial";
    // Created as 0700 and widened with fchmod below, because the creation mode is masked by the
    // umask and fchmod is not.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (fd < 0) throw std::runtime_error("cannot write " + partial.string());
    bool written = true;
    // Short writes continue from where they stopped, and EINTR retries the same chunk. A zero or
    // other negative result ends the loop as a failure.
    for (std::string_view pending = content; written && !pending.empty();) {
        const ssize_t n = ::write(fd, pending.data(), pending.size());
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) pending.remove_prefix(static_cast<size_t>(n));
    }
    // The call comes before "&& written", so fchmod and close still run after a failed write and
    // the descriptor is always closed.
    written = ::fchmod(fd, 0755) == 0 && written;
    written = ::close(fd) == 0 && written;
    // The rename only happens when everything succeeded, so the final name only ever appears
    // complete and executable.
    if (!written || ::rename(partial.c_str(), file.c_str()) != 0)
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

std::string commandOutput(const std::string& command, int* status) {
    std::string out;
    if (status) *status = -1;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int ended = ::pclose(pipe);
    // A normal "exit 3" gives 3; death by a signal gives -1.
    if (status) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return out;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

ScopedEnvironment::ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) set(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    // Restoring in reverse matters when one name was set twice. With A unset and then set to 1 and
    // then 2, saved_ holds (A, none) and then (A, "1"). Going backwards sets A=1 and then unsets
    // it, which ends at the original state.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
}

ScopedEnvironment& ScopedEnvironment::set(const char* name, const char* value) {
    return set(name, value ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnvironment& ScopedEnvironment::set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    // getenv's pointer is copied into a string before setenv or unsetenv below can invalidate it.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
    return *this;
}

// previous_ is read in the initializer, before setDeviceRoot changes the root.
ScopedDeviceRoot::ScopedDeviceRoot(const std::filesystem::path& root) : previous_(host::deviceRoot()) {
    if (!host::setDeviceRoot(root)) throw std::runtime_error("not a directory: " + root.string());
}

ScopedDeviceRoot::~ScopedDeviceRoot() { host::setDeviceRoot(previous_); }

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // done() is checked before the deadline is, so a condition that already holds returns true
    // even with zero patience.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testsupport

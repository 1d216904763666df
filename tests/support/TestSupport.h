// Helpers shared by the tests: fixture paths, temporary folders, and a device root chosen for one test.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

std::filesystem::path fixturesDir();                          // tests/fixtures
std::filesystem::path deviceFixture(const std::string& name); // tests/fixtures/devices/<name>
std::filesystem::path binaryDir();                            // the build tree

// Points XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_DOCUMENTS_DIR and HOME at a fresh temporary folder,
// so that no test reads or writes the user's own files.
void isolateUserFiles();

// A temporary folder removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& relative, const std::string& content) const;
    // A program (a script) to run: written beside its name with a descriptor no child inherits, made executable
    // and renamed into place, so that no process holds it open for writing when it is run.
    std::filesystem::path writeProgram(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path path_;
};

// The whole file, or "" when it cannot be read.
std::string readFile(const std::filesystem::path& file);

// What a shell command writes to standard output (empty when it cannot start); its exit status in *status when given
// (-1 when it did not exit normally).
std::string commandOutput(const std::string& command, int* status = nullptr);

// Waits on another thread's work: true as soon as done() holds, false when the patience runs out first. It looks
// often (every millisecond), so a test waits as long as the work takes and no longer.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = std::chrono::seconds(10));

// Sets or clears environment variables (a null value clears) for one scope and puts the old values back.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values);
    ScopedEnvironment(const char* name, const char* value) : ScopedEnvironment({{name, value}}) {}
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    ScopedEnvironment& set(const char* name, const char* value);
    ScopedEnvironment& set(const char* name, const std::optional<std::string>& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Chooses a device root for the life of the object and restores the previous one afterwards.
class ScopedDeviceRoot {
public:
    explicit ScopedDeviceRoot(const std::filesystem::path& root);
    ~ScopedDeviceRoot();

private:
    std::filesystem::path previous_;
};

// In the tests of windows every Qt warning fails the running test. A test that provokes one on purpose (a broken
// image it planted) says so for one scope: warnings containing the text pass while the object lives.
class ExpectedQtWarning {
public:
    explicit ExpectedQtWarning(std::string text);
    ~ExpectedQtWarning();
    ExpectedQtWarning(const ExpectedQtWarning&) = delete;
    ExpectedQtWarning& operator=(const ExpectedQtWarning&) = delete;
    // How many warnings it let pass.
    int seen() const { return seen_; }

private:
    friend bool qtWarningIsAllowed(std::string_view message);
    std::string text_;
    int seen_ = 0;
};
bool qtWarningIsAllowed(std::string_view message);

} // namespace testsupport

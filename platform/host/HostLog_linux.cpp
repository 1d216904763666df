// Log lines go to syslog, to standard error when asked for or without a system log, and to every live LogCapture.
#include "HostLog.h"

#include "TextEncoding.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

// One capture's state, registered in sinks() while the LogCapture lives; its own mutex lets
// lines() read while another thread logs.
struct LogCapture::Impl {
    bool quiet;
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
// Raw pointers owned by their LogCapture; every access is under sinkMutex.
std::vector<LogCapture::Impl*>& sinks() {
    static std::vector<LogCapture::Impl*> s;
    return s;
}

std::atomic<bool> verboseLogging{false};

std::mutex& socketMutex() {
    static std::mutex m;
    return m;
}
std::filesystem::path& socketPath() {
    static std::filesystem::path path = "/dev/log";
    return path;
}

// Checked on every logged line, so a system log that starts or stops later changes where lines go;
// only a socket counts, not any file at that path.
bool systemLogSocketExists() {
    std::lock_guard lock(socketMutex());
    struct stat info {};
    return ::stat(socketPath().c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Lines are escaped for the terminal here too, as on standard error.
void writeSystemLog(std::string_view line) {
    static std::once_flag opened;
    // The identifier names the program whatever its file is called (journalctl -t tavrin); LOG_PID tells runs apart.
    std::call_once(opened, [] { ::openlog("tavrin", LOG_PID, LOG_USER); });
    syslog(LOG_USER | LOG_NOTICE, "%s", textencoding::terminalSafe(line).c_str());
}

} // namespace

// systemLog is never cleared, so the system log always receives lines; for example verbose false,
// TAVRIN_LOG=debug and a socket present gives both destinations.
LogDestinations logDestinations(bool verbose, std::string_view tavrinLogVariable, bool systemLogSocketExists) {
    LogDestinations to;
    to.standardError =
        verbose || tavrinLogVariable == "stderr" || tavrinLogVariable == "debug" || !systemLogSocketExists;
    return to;
}

void setVerboseLogging(bool verbose) { verboseLogging = verbose; }

void setSystemLogSocketPath(std::filesystem::path path) {
    std::lock_guard lock(socketMutex());
    socketPath() = std::move(path);
}

// Every capture records the line before the quiet check, and one quiet capture silences the line
// for all. Locks are taken sinkMutex first, then each sink's mutex.
void hostLogLine(std::string_view line) {
    bool quiet = false;
    {
        std::lock_guard lock(sinkMutex());
        for (auto* sink : sinks()) {
            std::lock_guard sinkLock(sink->mutex);
            sink->lines.emplace_back(line);
            quiet = quiet || sink->quiet;
        }
    }
    if (quiet) return;
    // The variable is read on each line, so changing it mid-run takes effect at once.
    const char* variable = std::getenv("TAVRIN_LOG");
    const auto to = logDestinations(verboseLogging, variable ? variable : "", systemLogSocketExists());
    if (to.standardError) writeStandardErrorLine(line);
    if (to.systemLog) writeSystemLog(line);
}

void writeStandardErrorLine(std::string_view line) {
    std::string text = textencoding::terminalSafe(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

LogCapture::LogCapture(bool quiet) : impl_(new Impl{quiet, {}, {}}) {
    std::lock_guard lock(sinkMutex());
    sinks().push_back(impl_);
}

// Unregistered before deletion so that hostLogLine on another thread can no longer reach the Impl
// being freed.
LogCapture::~LogCapture() {
    {
        std::lock_guard lock(sinkMutex());
        std::erase(sinks(), impl_);
    }
    delete impl_;
}

// Returns a copy, so the caller iterates without holding the capture's mutex.
std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lines;
}

bool LogCapture::contains(std::string_view line) const {
    std::lock_guard lock(impl_->mutex);
    return std::find(impl_->lines.begin(), impl_->lines.end(), line) != impl_->lines.end();
}

size_t LogCapture::countContaining(std::string_view part) const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<size_t>(std::count_if(impl_->lines.begin(), impl_->lines.end(),
                                             [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

void LogCapture::clear() {
    std::lock_guard lock(impl_->mutex);
    impl_->lines.clear();
}

// isatty gives 1 only for a terminal; any other result counts as not one.
bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

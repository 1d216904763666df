// Log lines go to standard error and syslog, and to every live LogCapture.
#include "HostLog.h"

#include "TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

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
std::vector<LogCapture::Impl*>& sinks() {
    static std::vector<LogCapture::Impl*> s;
    return s;
}
} // namespace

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
    writeStandardErrorLine(line);
    syslog(LOG_USER | LOG_NOTICE, "%s", textencoding::terminalSafe(line).c_str());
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

LogCapture::~LogCapture() {
    {
        std::lock_guard lock(sinkMutex());
        std::erase(sinks(), impl_);
    }
    delete impl_;
}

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

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

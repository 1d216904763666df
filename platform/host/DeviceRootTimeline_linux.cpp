// The timeline replay: parsing timeline.txt, the private working copy of the root and the writes into it. Writes
// resolve inside the copy as reads do (host/FileRead.h): a link in the capture that names "/sys/..." or climbs
// with ".." names a file of the copy, never one of the machine's.
#include "DeviceRootTimeline.h"

#include "DeviceRoot.h"
#include "FileRead.h"
#include "HostLog.h"
#include "PrivateFolder.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace host {
namespace {

// A timeline of a day sampled every second stays far below this.
constexpr size_t kMaxTimelineBytes = 64u << 20;
// As large as an attribute the readers accept.
constexpr size_t kMaxValueBytes = 64u << 10;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmedRight(std::string_view text) {
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The next field and what follows it, with the blanks between them removed.
std::string_view takeField(std::string_view& rest) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    const auto field = rest.substr(0, end);
    rest.remove_prefix(end);
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    return field;
}

// An absolute device path without "." or ".." components and without NUL: what it names is plain to see.
std::optional<std::string> pathProblem(std::string_view path) {
    if (path.empty() || path.front() != '/') return "the path must start with '/'";
    if (path.find('\0') != std::string_view::npos) return "the path holds a NUL character";
    size_t at = 1;
    bool any = false;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        const auto component = path.substr(at, slash - at);
        if (component == "." || component == "..") return "the path may not hold '.' or '..'";
        if (!component.empty()) any = true;
        at = slash + 1;
    }
    if (!any) return "the path names no file";
    return std::nullopt;
}

// Where the working copy may go, best first: a replay rewrites files many times a second, which a folder in memory
// takes in its stride and a journalled disk does not.
std::vector<std::filesystem::path> workingFolderParents() {
    std::vector<std::filesystem::path> parents;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') parents.emplace_back(runtime);
    parents.emplace_back("/dev/shm");
    std::error_code ec;
    if (auto temp = std::filesystem::temp_directory_path(ec); !ec) parents.push_back(std::move(temp));
    return parents;
}

} // namespace

std::variant<std::vector<TimelineEvent>, TimelineError> parseTimeline(std::string_view text) {
    if (text.size() > kMaxTimelineBytes)
        return TimelineError{0, "the timeline is larger than " + std::to_string(kMaxTimelineBytes) + " bytes"};
    std::vector<TimelineEvent> events;
    size_t lineNumber = 0;
    double last = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = trimmedRight(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        std::string_view rest = line;
        while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
        if (rest.empty() || rest.front() == '#') continue;

        const auto timeText = takeField(rest);
        double seconds = 0;
        const auto [ptr, ec] = std::from_chars(timeText.data(), timeText.data() + timeText.size(), seconds);
        if (ec != std::errc() || ptr != timeText.data() + timeText.size() || !std::isfinite(seconds) || seconds < 0)
            return TimelineError{lineNumber, "'" + std::string(timeText) + "' is not a time in seconds"};
        if (seconds < last) return TimelineError{lineNumber, "the time goes back"};
        last = seconds;

        const auto path = takeField(rest);
        if (path.empty()) return TimelineError{lineNumber, "a path must follow the time"};
        if (const auto problem = pathProblem(path)) return TimelineError{lineNumber, *problem};
        if (rest.size() > kMaxValueBytes) return TimelineError{lineNumber, "the value is too long"};

        TimelineEvent event{seconds, std::string(path), std::nullopt};
        if (!rest.empty()) event.value = std::string(rest);
        events.push_back(std::move(event));
    }
    return events;
}

bool hasTimeline(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(dir / kTimelineFileName, ec);
}

std::variant<std::unique_ptr<TimelineReplay>, std::string> TimelineReplay::start(const std::filesystem::path& root,
                                                                                 ReplayClock clock) {
    const auto timelineFile = root / kTimelineFileName;
    FileReadError readError;
    const auto text = readRegularFile(timelineFile, kMaxTimelineBytes, &readError);
    if (!text) return timelineFile.string() + ": " + readError.reason;
    auto parsed = parseTimeline(*text);
    if (const auto* error = std::get_if<TimelineError>(&parsed)) {
        return timelineFile.string() + (error->line ? ":" + std::to_string(error->line) : std::string()) + ": " +
               error->message;
    }

    std::error_code ec;
    std::optional<std::filesystem::path> folder;
    for (const auto& parent : workingFolderParents()) {
        if ((folder = makePrivateFolder(parent, "tavrin-replay-"))) break;
    }
    if (!folder) return "cannot make a working folder for the replay";
    std::unique_ptr<TimelineReplay> replay(new TimelineReplay);
    replay->working_ = *folder; // from here on, the destructor removes it whichever way this ends
    replay->events_ = std::move(std::get<std::vector<TimelineEvent>>(parsed));
    replay->clock_ = std::move(clock);
    replay->previousRoot_ = deviceRoot();
    std::filesystem::copy(root, replay->working_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
    if (ec) return "cannot copy " + root.string() + " for the replay: " + ec.message();
    if (!setDeviceRoot(replay->working_)) return "cannot use the copy of " + root.string() + " as the device root";
    replay->advanceTo(0);
    return replay;
}

TimelineReplay::~TimelineReplay() {
    if (!previousRoot_.empty() && deviceRoot() == working_) setDeviceRoot(previousRoot_);
    std::error_code ec;
    if (!working_.empty()) std::filesystem::remove_all(working_, ec);
}

size_t TimelineReplay::update() { return advanceTo(now()); }

size_t TimelineReplay::advanceTo(double seconds) {
    size_t applied = 0;
    while (next_ < events_.size() && events_[next_].seconds <= seconds) {
        apply(events_[next_++]);
        ++applied;
    }
    position_ = std::max(position_, seconds);
    return applied;
}

double TimelineReplay::duration() const { return events_.empty() ? 0 : events_.back().seconds; }

bool TimelineReplay::finished() const { return next_ >= events_.size(); }

std::optional<double> TimelineReplay::nextEventTime() const {
    if (finished()) return std::nullopt;
    return events_[next_].seconds;
}

std::vector<double> TimelineReplay::eventTimes() const {
    std::vector<double> times;
    for (const auto& event : events_)
        if (times.empty() || times.back() != event.seconds) times.push_back(event.seconds);
    return times;
}

void TimelineReplay::apply(const TimelineEvent& event) {
    // The folder is resolved inside the copy; the file itself is never followed, so a link planted at its place
    // cannot redirect the write.
    const std::filesystem::path path(event.path);
    UniqueFd rootFd(::open(working_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    UniqueFd folder = rootFd ? openInRoot(rootFd.get(), path.parent_path().string(), O_PATH | O_DIRECTORY) : UniqueFd();
    const auto name = path.filename().string();
    auto fail = [&](const std::string& why) {
        hostLogLine("Timeline at " + std::to_string(event.seconds) + " s: " + event.path + ": " + why);
    };
    if (!folder) return fail("its folder is not in the device tree");
    if (!event.value) {
        if (::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) fail(std::strerror(errno));
        return;
    }
    UniqueFd file(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return fail("not a regular file");
    const std::string content = *event.value + "\n";
    if (::ftruncate(file.get(), 0) != 0) return fail(std::strerror(errno));
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(file.get(), content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(std::strerror(errno));
        written += static_cast<size_t>(n);
    }
}

} // namespace host

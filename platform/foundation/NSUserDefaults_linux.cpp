// The user defaults as a JSON file: read without a lock (a writer replaces the file by rename, so a reader sees a
// whole file), changed under an exclusive flock on a lock file beside it, written to a temporary file in the same
// folder, synced and renamed over the old one.
#include "NSUserDefaults.h"

#include "NSJSONSerialization.h"
#include "NSLog.h"
#include "NSString.h"
#include "Settings.h"
#include "host/FileRead.h"
#include "host/UniqueFd.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far more than two keys need; a larger file is not ours.
constexpr size_t kMaxFileBytes = 1u << 20;

using host::UniqueFd;

// Holds an exclusive flock; released with the descriptor.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile)
        : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600)) {
        if (!fd_) {
            error_ = errno;
            return;
        }
        // Only a regular file serves as a lock; a FIFO or a device in its place is refused, not waited on.
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            error_ = EINVAL;
            fd_.close();
            return;
        }
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                fd_.close();
                return;
            }
        }
    }
    bool held() const { return static_cast<bool>(fd_); }
    int error() const { return error_; }

private:
    UniqueFd fd_;
    int error_ = 0;
};

enum class FileState { Missing, Valid, Corrupt };

struct LoadedFile {
    FileState state = FileState::Missing;
    std::string reason; // why a corrupt file is corrupt
    nlohmann::json values = nlohmann::json::object();
};

LoadedFile loadFile(const std::filesystem::path& file) {
    LoadedFile loaded;
    host::FileReadError error;
    const auto text = host::readRegularFile(file, kMaxFileBytes, &error);
    if (!text) {
        loaded.state = error.code == ENOENT ? FileState::Missing : FileState::Corrupt;
        loaded.reason = error.reason;
        return loaded;
    }
    // The parser's nesting limit keeps a hostile file from overflowing the stack when its values are copied.
    NSError parseError;
    auto parsed = NSJSONSerialization::JSONObjectWithData(*text, NSJSONReadingNone, &parseError);
    if (!parsed || !parsed->is_object()) {
        loaded.state = FileState::Corrupt;
        loaded.reason = parsed ? "not a JSON object" : parseError.localizedDescription();
        return loaded;
    }
    loaded.state = FileState::Valid;
    loaded.values = std::move(*parsed);
    return loaded;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Temporary file in the same folder, synced, renamed over the file, and the folder synced so that the rename
// itself survives a crash. On failure the old file is untouched; the error text is returned.
std::optional<std::string> writeAtomically(const std::filesystem::path& file, const std::string& content) {
    std::string pattern = file.string() + ".XXXXXX";
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) return std::string(std::strerror(errno));
    auto fail = [&](int error) {
        ::unlink(pattern.c_str());
        return std::optional<std::string>(std::strerror(error));
    };
    if (!writeAll(fd.get(), content)) return fail(errno ? errno : EIO);
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (!fd.close()) return fail(errno);
    if (::rename(pattern.c_str(), file.c_str()) != 0) return fail(errno);
    UniqueFd dir(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return std::nullopt;
}

int64_t integerOf(const nlohmann::json& value) {
    if (value.is_number_integer() && value.is_number_unsigned()) {
        auto u = value.get<uint64_t>();
        return u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d)) return 0;
        if (d >= 9.2233720368547758e18) return INT64_MAX;
        if (d <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) return NSString::integerValue(value.get_ref<const std::string&>());
    return 0;
}

std::optional<std::string> stringOf(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return value.dump();
    return std::nullopt;
}

class JsonEditor : public NSUserDefaultsEditor {
public:
    explicit JsonEditor(nlohmann::json& values) : values_(values) {}
    int64_t integerForKey(std::string_view key) const override {
        auto it = values_.find(std::string(key));
        return it == values_.end() ? 0 : integerOf(*it);
    }
    std::optional<std::string> stringForKey(std::string_view key) const override {
        auto it = values_.find(std::string(key));
        return it == values_.end() ? std::nullopt : stringOf(*it);
    }
    std::optional<int64_t> wholeNumberForKey(std::string_view key) const override {
        auto it = values_.find(std::string(key));
        if (it == values_.end()) return std::nullopt;
        if (it->is_number_unsigned()) {
            const auto u = it->get<uint64_t>();
            if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<int64_t>(u);
        }
        if (it->is_number_integer()) return it->get<int64_t>();
        if (it->is_number_float()) { // 3.0 is whole; 2.5, NaN and 1e300 are not
            const double d = it->get<double>();
            if (!std::isfinite(d) || d != std::trunc(d) || d < -9.0e15 || d > 9.0e15) return std::nullopt;
            return static_cast<int64_t>(d);
        }
        return std::nullopt;
    }
    void setInteger(int64_t value, std::string_view key) override { values_[std::string(key)] = value; }
    void setObject(const std::string& value, std::string_view key) override { values_[std::string(key)] = value; }
    void removeObjectForKey(std::string_view key) override { values_.erase(std::string(key)); }

private:
    nlohmann::json& values_;
};

} // namespace

struct NSUserDefaults::Impl {
    std::mutex mutex;
    nlohmann::json values = nlohmann::json::object(); // what this process last saw or set
    bool loaded = false;
    bool readOnly = false;
    bool inMemory = false;      // no file, or a write failed: values stay in this process
    bool corruptLogged = false; // one line per corrupt episode
    bool writeFailureLogged = false;

    // The file's values; a corrupt file is logged once and reads as empty.
    nlohmann::json readFile(const std::filesystem::path& file, FileState* state = nullptr) {
        LoadedFile loaded = loadFile(file);
        if (state) *state = loaded.state;
        if (loaded.state == FileState::Corrupt && !corruptLogged) {
            corruptLogged = true;
            NSLog("User defaults file %@ is unreadable or corrupt (%@); it reads as empty and is replaced on the "
                  "next write",
                  file.string(), loaded.reason);
        }
        return std::move(loaded.values);
    }

    // Values for a read: the file each time while it is the shared truth, else what this process holds.
    nlohmann::json& current(const std::filesystem::path& file) {
        if (!(readOnly || inMemory) || !loaded) {
            if (!file.empty()) values = readFile(file);
            loaded = true;
        }
        return values;
    }
};

NSUserDefaults& NSUserDefaults::standardUserDefaults() {
    static NSUserDefaults defaults([] {
        auto dir = Settings::userConfigDirectory();
        return dir.empty() ? std::filesystem::path() : dir / "UserDefaults.json";
    }());
    return defaults;
}

NSUserDefaults::NSUserDefaults(std::filesystem::path file) : file_(std::move(file)), impl_(new Impl) {
    impl_->inMemory = file_.empty();
}

NSUserDefaults::~NSUserDefaults() { delete impl_; }

int64_t NSUserDefaults::integerForKey(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    return JsonEditor(impl_->current(file_)).integerForKey(key);
}

std::optional<std::string> NSUserDefaults::stringForKey(std::string_view key) const {
    std::lock_guard lock(impl_->mutex);
    return JsonEditor(impl_->current(file_)).stringForKey(key);
}

void NSUserDefaults::setInteger(int64_t value, std::string_view key) {
    update([&](NSUserDefaultsEditor& editor) { editor.setInteger(value, key); });
}

void NSUserDefaults::setObject(const std::string& value, std::string_view key) {
    update([&](NSUserDefaultsEditor& editor) { editor.setObject(value, key); });
}

void NSUserDefaults::removeObjectForKey(std::string_view key) {
    update([&](NSUserDefaultsEditor& editor) { editor.removeObjectForKey(key); });
}

void NSUserDefaults::update(const std::function<void(NSUserDefaultsEditor&)>& change) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->readOnly || impl_->inMemory) {
        JsonEditor editor(impl_->current(file_));
        change(editor);
        return;
    }

    auto logWriteFailure = [&](const std::string& why) {
        if (impl_->writeFailureLogged) return;
        impl_->writeFailureLogged = true;
        NSLog("User defaults could not be saved to %@: %@", file_.string(), why);
    };

    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    FileLock fileLock(std::filesystem::path(file_.string() + ".lock"));
    if (!fileLock.held()) {
        // Without the lock another process could lose our change or we its; keep the change in this process.
        impl_->values = impl_->readFile(file_);
        impl_->loaded = true;
        impl_->inMemory = true;
        JsonEditor editor(impl_->values);
        change(editor);
        logWriteFailure(std::strerror(fileLock.error()));
        return;
    }

    FileState state = FileState::Missing;
    nlohmann::json values = impl_->readFile(file_, &state);
    const nlohmann::json before = values;
    JsonEditor editor(values);
    change(editor);
    impl_->values = values;
    impl_->loaded = true;
    if (values == before) return; // nothing to write; a corrupt file waits for a real change

    // Keep what was there for whoever wants to look at it: a regular file only, never a device or a FIFO that
    // the name happens to point to. A second name for the same bytes costs nothing however large they are; the
    // rename below then gives the old name the new file.
    if (state == FileState::Corrupt && std::filesystem::is_regular_file(file_, ec)) {
        const std::string aside = file_.string() + ".corrupt";
        ::unlink(aside.c_str());
        if (::link(file_.c_str(), aside.c_str()) != 0 && std::filesystem::file_size(file_, ec) <= kMaxFileBytes && !ec)
            std::filesystem::copy_file(file_, aside, std::filesystem::copy_options::overwrite_existing, ec);
    }
    const std::string text = values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (auto error = writeAtomically(file_, text)) {
        impl_->inMemory = true;
        logWriteFailure(*error);
        return;
    }
    impl_->corruptLogged = false;
}

void NSUserDefaults::setReadOnly(bool readOnly) {
    std::lock_guard lock(impl_->mutex);
    if (readOnly && !impl_->readOnly) {
        // What the file holds now is what this process goes on seeing.
        if (!file_.empty() && !impl_->inMemory) impl_->values = impl_->readFile(file_);
        impl_->loaded = true;
    }
    impl_->readOnly = readOnly;
}

// The main bundle: found once beside the executable, with its information dictionary and string tables read on
// first use.
#include "NSBundle.h"

#include "NSData.h"
#include "NSLog.h"
#include "StringsTable.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

// Kept behind a pointer so the header needs no JSON or map definitions; the information dictionary
// is filled once, and the string tables are cached per table name under tablesMutex.
struct NSBundle::Impl {
    std::once_flag infoOnce;
    // Starts as an empty object, so a missing or malformed Info.json leaves callers with {}.
    nlohmann::json info = nlohmann::json::object();
    std::mutex tablesMutex;
    // table name -> entries of the user's language (empty when none could be read)
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> tables;
};

namespace {

// Tries resources beside the executable, then one folder up, then the installed share folder one
// folder up; the first holding Info.json wins, else the first candidate is used so the path is
// still defined. Without /proc the current directory stands in.
std::filesystem::path findBundle() {
    const auto exe = NSBundle::executableDirectory();
    const auto dir = exe ? *exe : std::filesystem::current_path();
    for (const auto& candidate : {dir / "resources", dir.parent_path() / "resources",
                                  dir.parent_path() / "share" / "tavrin" / "resources"}) {
        // The error_code overload makes an unreadable candidate count as absent instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate / "Info.json", ec)) return candidate;
    }
    return dir / "resources";
}

std::mutex& bundleMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<NSBundle>& mainBundleSlot() {
    static std::unique_ptr<NSBundle> slot;
    return slot;
}

std::mutex& observerMutex() {
    static std::mutex m;
    return m;
}
NSBundle::LookupObserver& lookupObserver() {
    static NSBundle::LookupObserver observer;
    return observer;
}

// The first non-empty of LC_ALL, LC_MESSAGES and LANG in that order, else "C"; with LC_ALL empty
// and LANG "de_DE.UTF-8" the result is "de_DE.UTF-8".
std::string userLocaleName() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) return value;
    }
    return "C";
}

} // namespace

NSBundle::NSBundle(std::filesystem::path path) : path_(std::move(path)), impl_(new Impl) {}

// impl_ is owned raw; copying is deleted, so it is freed exactly once.
NSBundle::~NSBundle() { delete impl_; }

std::optional<std::filesystem::path> NSBundle::executableDirectory() {
    std::error_code ec;
    // Depends on /proc; any failure reads as "unknown" and callers fall back.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe.parent_path();
}

NSBundle& NSBundle::mainBundle() {
    std::lock_guard lock(bundleMutex());
    auto& slot = mainBundleSlot();
    // Created lazily under bundleMutex, so concurrent first calls share one bundle.
    if (!slot) slot = std::make_unique<NSBundle>(findBundle());
    return *slot;
}

void NSBundle::setMainBundlePath(const std::filesystem::path& path) {
    std::lock_guard lock(bundleMutex());
    // The bundle handed out before stays alive: callers may hold a reference to it.
    static std::vector<std::unique_ptr<NSBundle>> retired;
    // Replaced bundles are kept until the process ends, one more for each call.
    if (mainBundleSlot()) retired.push_back(std::move(mainBundleSlot()));
    mainBundleSlot() = std::make_unique<NSBundle>(path);
}

std::optional<std::filesystem::path> NSBundle::pathForResource(std::string_view name, std::string_view type) const {
    // Empty names and names containing a slash or ".." give nothing without touching the disk.
    if (name.empty() || name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos)
        return std::nullopt;
    std::string file(name);
    // An empty type means name is the whole file name: ("README", "") gives <bundle>/README.
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    std::error_code ec;
    auto path = path_ / file;
    // Directories and missing files both give nothing.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

const nlohmann::json& NSBundle::infoDictionary() const {
    // call_once makes the file be read at most once per bundle and makes concurrent first callers
    // wait for the parse.
    std::call_once(impl_->infoOnce, [this] {
        auto text = NSData::dataWithContentsOfFile(path_ / "Info.json");
        if (!text) return;
        // With exceptions off, bad JSON parses to a discarded value, which is not an object and so
        // is logged and ignored like a valid array or number.
        auto parsed = nlohmann::json::parse(*text, nullptr, false);
        if (parsed.is_object()) {
            impl_->info = std::move(parsed);
        } else {
            // A missing file stays silent; only one that exists but holds no object is logged.
            NSLog("Bundle information dictionary %@ is not a JSON object", (path_ / "Info.json").string());
        }
    });
    return impl_->info;
}

std::optional<std::string> NSBundle::objectForInfoDictionaryKey(std::string_view key) const {
    const auto& info = infoDictionary();
    auto it = info.find(std::string(key));
    // Non-string values such as numbers or objects read as absent.
    if (it == info.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void NSBundle::setLocalizedStringLookupObserver(LookupObserver observer) {
    std::lock_guard lock(observerMutex());
    lookupObserver() = std::move(observer);
}

std::string NSBundle::localizedStringForKey(std::string_view key, std::string_view value, std::string_view table) const {
    {
        // The observer runs before the lookup, so it sees keys that are not found too; it runs
        // under observerMutex and must not look up strings or replace the observer itself.
        std::lock_guard lock(observerMutex());
        if (lookupObserver()) lookupObserver()(table, key);
    }
    // Held across the file reads, so each table is loaded once even when look-ups race.
    std::lock_guard lock(impl_->tablesMutex);
    auto found = impl_->tables.find(table);
    if (found == impl_->tables.end()) {
        std::map<std::string, std::string, std::less<>> entries;
        // Candidates are tried in order; the first that reads and parses wins, and one that fails
        // to parse is logged and the next tried.
        for (const auto& language : languageCandidates(userLocaleName())) {
            auto path = path_ / (language + ".lproj") / (std::string(table) + ".strings");
            auto text = NSData::dataWithContentsOfFile(path);
            if (!text) continue;
            auto parsed = parseStringsTable(*text);
            if (parsed.error) {
                NSLog("String table %@ skipped: line %lu: %@", path.string(), parsed.error->line, parsed.error->message);
                continue;
            }
            entries = std::move(parsed.entries);
            break;
        }
        // Cached even when empty, so a table absent in every language is not re-read on each
        // look-up; the locale is read only at this first load.
        found = impl_->tables.emplace(std::string(table), std::move(entries)).first;
    }
    auto entry = found->second.find(key);
    if (entry != found->second.end()) return entry->second;
    // Falls back to value, then to the key: ("Hello", "Hi") gives "Hi", ("Hello", "") gives
    // "Hello".
    return std::string(value.empty() ? key : value);
}

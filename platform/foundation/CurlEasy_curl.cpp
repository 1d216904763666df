// Loading libcurl's entry points through the module loader, once per process.
#include "CurlEasy.h"

#include "host/ProgramModule.h"

#include <mutex>

namespace {

// Name handed to the system loader and quoted in the failure texts.
constexpr const char* kLibcurl = "libcurl.so.4";

} // namespace

// The function-local statics and call_once make loading, binding and curl_global_init happen once
// per process, even with concurrent first callers; a failure is remembered, so later calls do not
// retry but return null with the same text.
const CurlLibrary* CurlLibrary::load(std::string* error) {
    static std::once_flag once;
    static CurlLibrary table;
    static const CurlLibrary* loaded = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        // failure is handed to the loader for its reason, and loaded stays null.
        const LoadedLibrary* library = LoadedLibrary::system(kLibcurl, &failure);
        if (!library) return;
        // Bound locally: it is called only here, once.
        CURLcode (*global_init)(long) = nullptr;
        // The && chain stops at the first missing symbol, so table may be partly filled; it is
        // handed out only after every bind and the initialisation succeed.
        const bool complete =
            library->bind("curl_global_init", global_init) && library->bind("curl_easy_init", table.easy_init) &&
            library->bind("curl_easy_cleanup", table.easy_cleanup) &&
            library->bind("curl_easy_setopt", table.easy_setopt) &&
            library->bind("curl_easy_getinfo", table.easy_getinfo) &&
            library->bind("curl_easy_strerror", table.easy_strerror) &&
            library->bind("curl_easy_escape", table.easy_escape) && library->bind("curl_free", table.free) &&
            library->bind("curl_slist_append", table.slist_append) &&
            library->bind("curl_slist_free_all", table.slist_free_all) &&
            library->bind("curl_multi_init", table.multi_init) &&
            library->bind("curl_multi_add_handle", table.multi_add_handle) &&
            library->bind("curl_multi_remove_handle", table.multi_remove_handle) &&
            library->bind("curl_multi_perform", table.multi_perform) &&
            library->bind("curl_multi_poll", table.multi_poll) &&
            library->bind("curl_multi_wakeup", table.multi_wakeup) &&
            library->bind("curl_multi_info_read", table.multi_info_read) &&
            library->bind("curl_multi_cleanup", table.multi_cleanup);
        if (!complete) {
            failure = std::string(kLibcurl) + " lacks an entry point this program needs";
            return;
        }
        // Reached only with every entry point bound, so a library lacking any of them is never
        // initialised.
        if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            failure = std::string(kLibcurl) + " could not be initialised";
            return;
        }
        // The only place loaded is set; a null loaded is what marks every failure.
        loaded = &table;
    });
    // error is written only on failure; on success the caller's string is left untouched.
    if (!loaded && error) *error = failure;
    return loaded;
}

std::optional<CurlEasy> CurlEasy::create(std::string* error) {
    const CurlLibrary* curl = CurlLibrary::load(error);
    if (!curl) return std::nullopt;
    CURL* handle = curl->easy_init();
    // A null easy handle gets its own message, distinct from the loading failures.
    if (!handle) {
        if (error) *error = "libcurl gave no transfer handle";
        return std::nullopt;
    }
    // From here the CurlEasy owns the handle and its destructor cleans it up.
    return CurlEasy(curl, handle);
}

std::string CurlEasy::errorText(CURLcode code, const char* errorBuffer) const {
    // A null or empty buffer falls back to libcurl's text for the code; trailing line breaks and
    // spaces are then trimmed, so "timed out\n" reads "timed out".
    std::string text = errorBuffer && errorBuffer[0] ? errorBuffer : curl_->easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

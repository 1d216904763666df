// Whether a URL's scheme has a registered handler, in a temporary XDG tree: mimeapps.list associations (default,
// added, removed) and the desktop entries' MimeType= lists. Nothing is run or opened.
#include "uikit/UIApplication.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

using testsupport::TempDir;

// Points the XDG variables at a fresh tree for one test and restores them afterwards.
class XdgTree {
public:
    XdgTree() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", (tree_.path() / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (tree_.path() / "etc-xdg").c_str(), 1);
        setenv("XDG_DATA_HOME", (tree_.path() / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (tree_.path() / "usr-share").c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
    }
    ~XdgTree() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }
    void write(const std::string& relative, const std::string& text) const { tree_.write(relative, text); }
    const std::filesystem::path& path() const { return tree_.path(); }

    static std::string desktopEntry(const std::string& mimeTypes, const std::string& extra = "") {
        return "[Desktop Entry]\nType=Application\nName=Example\nExec=example %u\nMimeType=" + mimeTypes + "\n" + extra;
    }

private:
    static constexpr const char* kNames[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                             "XDG_CURRENT_DESKTOP"};
    TempDir tree_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

bool canOpen(std::string_view url) { return UIApplication::sharedApplication().canOpenURL(url); }

TEST(UrlSchemesTest, DesktopEntriesRegisterSchemes) {
    XdgTree xdg;
    xdg.write("usr-share/applications/org.example.Store.desktop",
              XdgTree::desktopEntry("text/html;x-scheme-handler/cydia;"));
    xdg.write("data/applications/vendor/mail.desktop", XdgTree::desktopEntry("x-scheme-handler/mailto"));
    struct Case {
        const char* name;
        const char* url;
        bool expected;
    } cases[] = {
        {"registered scheme", "cydia://package/com.example.package", true},
        {"scheme case does not matter", "CYDIA://package/x", true},
        {"entry in a subfolder of the user's data", "mailto:someone@example.org", true},
        {"unregistered scheme", "sileo://package/x", false},
        {"mime type is not a scheme", "text:html", false},
        {"no scheme", "package/com.example.package", false},
        {"empty", "", false},
        {"leading colon", ":cydia", false},
        {"path in the scheme", "../../applications/org.example.Store.desktop:x", false},
        {"slash in the scheme", "x-scheme-handler/cydia://x", false},
        {"scheme starting with a digit", "1cydia://x", false},
        {"spaces", " cydia://x", false},
        {"control characters", "cy\ndia://x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(canOpen(c.url), c.expected) << c.name;
}

TEST(UrlSchemesTest, MimeappsAssociations) {
    XdgTree xdg;
    xdg.write("usr-share/applications/store.desktop", XdgTree::desktopEntry("x-scheme-handler/cydia;"));
    xdg.write("usr-share/applications/viewer.desktop", XdgTree::desktopEntry("image/png;"));
    EXPECT_TRUE(canOpen("cydia://x"));
    EXPECT_FALSE(canOpen("zotero://x"));

    // An association to an installed entry registers the scheme even without its MimeType= line.
    xdg.write("config/mimeapps.list", "[Added Associations]\nx-scheme-handler/zotero=viewer.desktop;\n");
    EXPECT_TRUE(canOpen("zotero://x"));

    // An association to an entry that is not installed registers nothing.
    xdg.write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/zotero=missing.desktop\n");
    EXPECT_FALSE(canOpen("zotero://x"));

    // Associations whose IDs look like paths are only names: nothing is looked up outside the folders.
    xdg.write("config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/zotero=../applications/viewer.desktop;/etc/passwd\n");
    EXPECT_FALSE(canOpen("zotero://x"));

    // The user removes the system's association.
    xdg.write("config/mimeapps.list", "[Removed Associations]\nx-scheme-handler/cydia=store.desktop;\n");
    EXPECT_FALSE(canOpen("cydia://x"));

    // A more important list adds back what a less important one removes.
    xdg.write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/cydia=store.desktop\n");
    xdg.write("etc-xdg/mimeapps.list", "[Removed Associations]\nx-scheme-handler/cydia=store.desktop;\n");
    EXPECT_TRUE(canOpen("cydia://x"));
}

TEST(UrlSchemesTest, HiddenAndBrokenEntriesRegisterNothing) {
    XdgTree xdg;
    xdg.write("usr-share/applications/store.desktop", XdgTree::desktopEntry("x-scheme-handler/cydia;"));
    // The user's hidden copy of the same ID deletes the system's entry.
    xdg.write("data/applications/store.desktop", XdgTree::desktopEntry("x-scheme-handler/cydia;", "Hidden=true\n"));
    EXPECT_FALSE(canOpen("cydia://x"));

    // A MimeType= line in another group does not count; nor does a file that is not a desktop entry.
    xdg.write("usr-share/applications/other.desktop",
              "[Desktop Entry]\nName=Other\n[Desktop Action New]\nMimeType=x-scheme-handler/sileo\n");
    xdg.write("usr-share/applications/notes.txt", XdgTree::desktopEntry("x-scheme-handler/notes;"));
    xdg.write("usr-share/applications/garbled.desktop", "\xff\xfe\x01[[[\n=\n====x-scheme-handler/garbled\n");
    EXPECT_FALSE(canOpen("sileo://x"));
    EXPECT_FALSE(canOpen("notes://x"));
    EXPECT_FALSE(canOpen("garbled://x"));
}

// A folder's mimeinfo.cache names the entries to read, as long as the folder has not changed since it was
// written; what it names is still checked against the entry itself.
TEST(UrlSchemesTest, CurrentMimeinfoCacheNamesTheEntriesToRead) {
    namespace fs = std::filesystem;
    XdgTree xdg;
    const auto folder = xdg.path() / "usr-share/applications";
    xdg.write("usr-share/applications/store.desktop", XdgTree::desktopEntry("x-scheme-handler/cydia;"));
    xdg.write("usr-share/applications/hidden.desktop",
              XdgTree::desktopEntry("x-scheme-handler/sileo;", "Hidden=true\n"));
    xdg.write("usr-share/applications/viewer.desktop", XdgTree::desktopEntry("image/png;"));
    xdg.write("usr-share/applications/mimeinfo.cache",
              "[MIME Cache]\nx-scheme-handler/sileo=hidden.desktop;\n"
              "x-scheme-handler/zotero=viewer.desktop;missing.desktop;\nimage/png=viewer.desktop;\n");
    const auto cacheWritten = fs::file_time_type::clock::now();
    fs::last_write_time(folder / "mimeinfo.cache", cacheWritten);
    fs::last_write_time(folder, cacheWritten);
    struct Case {
        const char* name;
        const char* url;
        bool expected;
    } current[] = {
        // The cache is current, so store.desktop is not read: the folder says no entry handles cydia.
        {"entry the cache leaves out", "cydia://x", false},
        {"cached entry that is hidden", "sileo://x", false},
        {"cached entry that no longer lists the type, and one not installed", "zotero://x", false},
    };
    for (const auto& c : current) EXPECT_EQ(canOpen(c.url), c.expected) << c.name;

    // An entry added (or a folder changed) after the cache was written: the folder's entries are read one by one.
    fs::last_write_time(folder / "mimeinfo.cache", cacheWritten - std::chrono::hours(1));
    EXPECT_TRUE(canOpen("cydia://x"));
    // A cache in another folder speaks only for its own folder's entries.
    fs::last_write_time(folder / "mimeinfo.cache", cacheWritten);
    xdg.write("data/applications/mail.desktop", XdgTree::desktopEntry("x-scheme-handler/mailto;"));
    xdg.write("data/applications/mimeinfo.cache", "[MIME Cache]\n");
    fs::last_write_time(xdg.path() / "data/applications/mimeinfo.cache", cacheWritten - std::chrono::hours(1));
    EXPECT_TRUE(canOpen("mailto:someone@example.org"));
    EXPECT_FALSE(canOpen("cydia://x"));
}

TEST(UrlSchemesTest, MissingFoldersRegisterNothing) {
    XdgTree xdg; // nothing written at all
    EXPECT_FALSE(canOpen("cydia://package/com.example.package"));
    EXPECT_FALSE(canOpen("https://example.org/"));
}

TEST(UrlSchemesTest, RelativeXdgDirectoriesAreIgnored) {
    XdgTree xdg;
    xdg.write("usr-share/applications/store.desktop", XdgTree::desktopEntry("x-scheme-handler/cydia;"));
    // The base-directory convention ignores relative entries; the absolute one still counts.
    setenv("XDG_DATA_DIRS", ("relative/share:" + (xdg.path() / "usr-share").string()).c_str(), 1);
    EXPECT_TRUE(canOpen("cydia://x"));
    setenv("XDG_DATA_DIRS", "usr-share", 1);
    setenv("XDG_DATA_HOME", "data", 1);
    EXPECT_FALSE(canOpen("cydia://x"));
}

} // namespace

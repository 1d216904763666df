// Hand-off folders: one per run, kept after the run, removed by a later run only when no run holds it.
#include "TestSupport.h"
#include "host/HandoffFolder.h"
#include "host/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "tavrin-test-handoff-";

void writeFile(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

TEST(HandoffFolderTest, OneFolderPerRunForTheUserAlone) {
    testsupport::TempDir parent;
    const auto first = host::handoffFolder(parent.path(), kPrefix);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent_path(), parent.path());
    EXPECT_EQ(first->filename().string().rfind(kPrefix, 0), 0u);
    EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(host::handoffFolder(parent.path(), kPrefix), first) << "the same folder for the whole run";
    fs::remove_all(*first);
    const auto again = host::handoffFolder(parent.path(), kPrefix);
    ASSERT_TRUE(again) << "a folder removed under the run is made anew";
    EXPECT_TRUE(fs::is_directory(*again));
}

TEST(HandoffFolderTest, ALaterRunRemovesOnlyFoldersOfEndedRuns) {
    testsupport::TempDir parent;
    struct Entry {
        const char* name;
        bool kept;
    };
    // This run's own folder, with a copy in it: held by this run.
    const auto own = host::handoffFolder(parent.path(), kPrefix);
    ASSERT_TRUE(own);
    writeFile(*own / "copy.html", "mine");
    // An ended run's folder with a copy: removed.
    fs::create_directory(parent.path() / (std::string(kPrefix) + "ended1"));
    writeFile(parent.path() / (std::string(kPrefix) + "ended1") / "copy.html", "old");
    // A run that is still going holds its folder: kept.
    const fs::path running = parent.path() / (std::string(kPrefix) + "running");
    fs::create_directory(running);
    writeFile(running / "copy.html", "in use");
    const host::UniqueFd held(::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    // A run just starting, which has not locked its folder yet: empty, kept.
    fs::create_directory(parent.path() / (std::string(kPrefix) + "starting"));
    // A link under the prefix's name to a folder of the user's: neither followed nor removed.
    const fs::path precious = parent.path() / "precious";
    fs::create_directory(precious);
    writeFile(precious / "keep.txt", "keep");
    fs::create_directory_symlink(precious, parent.path() / (std::string(kPrefix) + "link"));
    // A plain file under the prefix, and a folder of another name: not ours to remove.
    writeFile(parent.path() / (std::string(kPrefix) + "file"), "x");
    fs::create_directory(parent.path() / "other-folder");
    writeFile(parent.path() / "other-folder" / "copy.html", "x");

    EXPECT_EQ(host::removeEndedHandoffFolders(parent.path(), kPrefix), 1u);
    const std::vector<Entry> expected = {
        {"ended1", false}, {"running", true}, {"starting", true}, {"link", true}, {"file", true},
    };
    for (const auto& entry : expected)
        EXPECT_EQ(fs::exists(fs::symlink_status(parent.path() / (std::string(kPrefix) + entry.name))), entry.kept)
            << entry.name;
    EXPECT_TRUE(fs::exists(*own / "copy.html")) << "this run's own folder";
    EXPECT_TRUE(fs::exists(precious / "keep.txt"));
    EXPECT_TRUE(fs::exists(parent.path() / "other-folder" / "copy.html"));
}

TEST(HandoffFolderTest, TheSessionRuntimeFolderWhenThereIsOne) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string restore = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(host::handoffParentFolder(), fs::path("/run/user/4242"));
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(host::handoffParentFolder(), fs::path("/tmp"));
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(host::handoffParentFolder(), fs::path("/tmp"));
    if (saved) setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
}

} // namespace

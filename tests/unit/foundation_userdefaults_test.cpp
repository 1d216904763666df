// The user defaults file: values and their types, corrupt files, read-only mode, failed writes, and two processes
// counting up the same key at once.
#include "foundation/NSLog.h"
#include "foundation/NSUserDefaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::readFile;

using testsupport::TempDir;


class UserDefaultsTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path file() const { return dir.path() / "tavrin" / "UserDefaults.json"; }
};

TEST_F(UserDefaultsTest, MissingFileReadsZeroAndAbsent) {
    NSUserDefaults defaults(file());
    EXPECT_EQ(defaults.integerForKey("launchCount"), 0);
    EXPECT_FALSE(defaults.stringForKey("buildNo"));
    EXPECT_FALSE(std::filesystem::exists(file())) << "reading creates nothing";
}

TEST_F(UserDefaultsTest, ValuesSurviveIntoAnotherInstance) {
    {
        NSUserDefaults defaults(file());
        defaults.setInteger(7, "launchCount");
        defaults.setObject("42", "buildNo");
        defaults.setObject("gone soon", "other");
        defaults.removeObjectForKey("other");
    }
    NSUserDefaults again(file());
    EXPECT_EQ(again.integerForKey("launchCount"), 7);
    EXPECT_EQ(again.stringForKey("buildNo"), "42");
    EXPECT_FALSE(again.stringForKey("other"));
    struct stat info {};
    ASSERT_EQ(stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "private to the user";
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path())) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "UserDefaults.json" || name == "UserDefaults.json.lock") << "left behind: " << name;
    }
}

TEST_F(UserDefaultsTest, StoredTypesAsTheyRead) {
    struct Case {
        const char* name;
        const char* json;
        int64_t integer;
        std::optional<std::string> text;
    } cases[] = {
        {"integer", R"({"k": 12})", 12, "12"},
        {"negative", R"({"k": -3})", -3, "-3"},
        {"text with a number", R"({"k": "15 builds"})", 15, "15 builds"},
        {"text without a number", R"({"k": "abc"})", 0, "abc"},
        {"fraction is cut", R"({"k": 2.9})", 2, "2.9"},
        {"too large unsigned saturates", R"({"k": 18446744073709551615})", INT64_MAX, "18446744073709551615"},
        {"boolean", R"({"k": true})", 1, std::nullopt},
        {"null", R"({"k": null})", 0, std::nullopt},
        {"array", R"({"k": [1, 2]})", 0, std::nullopt},
        {"object", R"({"k": {"a": 1}})", 0, std::nullopt},
        {"other key only", R"({"x": 1})", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        dir.write("tavrin/UserDefaults.json", c.json);
        NSUserDefaults defaults(file());
        EXPECT_EQ(defaults.integerForKey("k"), c.integer) << c.name;
        EXPECT_EQ(defaults.stringForKey("k"), c.text) << c.name;
    }
}

TEST_F(UserDefaultsTest, CorruptFileReadsEmptyLogsOnceAndIsReplacedOnWrite) {
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"garbled", "\x01\x02 not json at all"},
        {"truncated", R"({"launchCount": 4, "buildNo": "1)"},
        {"empty file", ""},
        {"not an object", R"([1, 2, 3])"},
        {"bare number", "42"},
        {"invalid UTF-8 in a text", "{\"buildNo\": \"\xff\xfe\"}"},
        {"far too large", "{\"k\": \"" + std::string(2u << 20, 'a') + "\"}"},
    };
    for (const auto& c : cases) {
        dir.write("tavrin/UserDefaults.json", c.content);
        LogCapture log;
        NSUserDefaults defaults(file());
        EXPECT_EQ(defaults.integerForKey("launchCount"), 0) << c.name;
        EXPECT_FALSE(defaults.stringForKey("buildNo")) << c.name;
        EXPECT_EQ(defaults.integerForKey("launchCount"), 0) << c.name;
        EXPECT_EQ(log.countContaining("UserDefaults.json"), 1u) << c.name << ": one line however often it is read";

        defaults.update([](NSUserDefaultsEditor& editor) {
            editor.setInteger(editor.integerForKey("launchCount") + 1, "launchCount");
        });
        NSUserDefaults reread(file());
        EXPECT_EQ(reread.integerForKey("launchCount"), 1) << c.name << ": replaced by a sound file";
        EXPECT_EQ(readFile(file().string() + ".corrupt"), c.content) << c.name << ": the old bytes are kept aside";
        EXPECT_EQ(log.countContaining("UserDefaults.json"), 1u) << c.name;
    }
}

TEST_F(UserDefaultsTest, ReadOnlyModeNeverTouchesTheFile) {
    dir.write("tavrin/UserDefaults.json", R"({"launchCount": 3, "buildNo": "9"})");
    const auto before = readFile(file());
    NSUserDefaults defaults(file());
    defaults.setReadOnly(true);
    defaults.update([](NSUserDefaultsEditor& editor) {
        editor.setInteger(editor.integerForKey("launchCount") + 1, "launchCount");
    });
    defaults.setObject("10", "buildNo");
    EXPECT_EQ(defaults.integerForKey("launchCount"), 4) << "this process sees its own change";
    EXPECT_EQ(defaults.stringForKey("buildNo"), "10");
    EXPECT_EQ(readFile(file()), before);
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".lock")) << "not even a lock file";
}

TEST_F(UserDefaultsTest, ReadOnlyModeOnAMissingFolderCreatesNothing) {
    NSUserDefaults defaults(dir.path() / "absent" / "UserDefaults.json");
    defaults.setReadOnly(true);
    defaults.setInteger(1, "launchCount");
    EXPECT_EQ(defaults.integerForKey("launchCount"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "absent"));
}

TEST_F(UserDefaultsTest, FailedWriteKeepsTheValueInMemoryAndSaysSo) {
    // A non-empty folder where the file should be: nothing can be renamed over it, not even by root, so every write
    // fails while the folder beside it stays writable.
    std::filesystem::create_directories(file() / "occupied");
    LogCapture log;
    NSUserDefaults defaults(file());
    defaults.setInteger(5, "launchCount");
    defaults.setInteger(6, "launchCount");
    EXPECT_EQ(defaults.integerForKey("launchCount"), 6);
    EXPECT_EQ(log.countContaining("could not be saved"), 1u);
}

TEST_F(UserDefaultsTest, UnwritableFolderKeepsTheValueInMemory) {
    // A file where the folder should be: neither root nor anyone else can write there.
    dir.write("blocked", "a file, not a folder");
    LogCapture log;
    NSUserDefaults defaults(dir.path() / "blocked" / "UserDefaults.json");
    defaults.setInteger(5, "launchCount");
    EXPECT_EQ(defaults.integerForKey("launchCount"), 5);
    EXPECT_EQ(log.countContaining("could not be saved"), 1u);
}

TEST_F(UserDefaultsTest, StandardDefaultsLiveInTheUsersConfigFolder) {
    // The test main points XDG_CONFIG_HOME at a fresh folder.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(config);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().file(),
              std::filesystem::path(config) / "tavrin" / "UserDefaults.json");
}

TEST_F(UserDefaultsTest, TwoProcessesCountingAtOnceLoseNothing) {
    constexpr int kProcesses = 4;
    constexpr int kIncrements = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            NSUserDefaults defaults(file()); // each process has its own object, as separate runs would
            for (int i = 0; i < kIncrements; ++i) {
                defaults.update([](NSUserDefaultsEditor& editor) {
                    editor.setInteger(editor.integerForKey("launchCount") + 1, "launchCount");
                });
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    NSUserDefaults defaults(file());
    EXPECT_EQ(defaults.integerForKey("launchCount"), kProcesses * kIncrements);
}

} // namespace

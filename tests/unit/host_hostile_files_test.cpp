// Hostile files wherever the program reads one: a directory, a FIFO, a link to a device that never ends, a file
// far larger than any real one, and JSON nested 100,000 deep. Every reader (device files and attributes under the
// device root, device.json, the settings, the user defaults, bundle files) gives no value, says why once, and
// neither blocks, crashes nor reads without end. Also the device root itself: missing, a file, empty.
#include "TestSupport.h"

#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "foundation/NSLog.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Settings.h"
#include "host/DeviceRoot.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;

struct Hostile {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason; // what the log line says
};

const Hostile kHostile[] = {
    {"directory", [](const fs::path& p) { fs::create_directories(p); }, "is a directory"},
    {"FIFO without a writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is a FIFO"},
    // Relative links: under a captured root an absolute one names a file of the capture.
    {"link to a device that never ends",
     [](const fs::path& p) {
         // As root, /dev/zero's own node beside the file; otherwise a relative link that reaches /dev/zero itself
         // from the temporary folder (readers outside a device root).
         if (::geteuid() == 0) {
             ASSERT_EQ(::mknod((p.string() + ".zero").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
             fs::create_symlink(p.filename().string() + ".zero", p);
         } else {
             fs::create_symlink(fs::relative("/dev/zero", p.parent_path()), p);
         }
     },
     "is a device node"},
    {"link to a FIFO",
     [](const fs::path& p) {
         ASSERT_EQ(::mkfifo((p.string() + ".fifo").c_str(), 0600), 0);
         fs::create_symlink(p.filename().string() + ".fifo", p);
     },
     "is a FIFO"},
    {"larger than any real one (sparse, 80 MiB)",
     [](const fs::path& p) {
         std::ofstream(p).put('{');
         fs::resize_file(p, 80u << 20);
     },
     "is larger than"},
};

// One reader of the program: puts its file where the hostile thing is to be made, then reads and says whether it
// came back empty-handed.
struct Reader {
    const char* name;
    fs::path (*file)(const fs::path& root);
    bool (*readsNothing)(const fs::path& root);
};

const Reader kReaders[] = {
    {"device file", [](const fs::path& root) { return root / "proc/meminfo"; },
     [](const fs::path& root) {
         ScopedDeviceRoot scoped(root);
         return !host::readDeviceFile("/proc/meminfo");
     }},
    {"device attribute", [](const fs::path& root) { return root / "sys/class/dmi/id/sys_vendor"; },
     [](const fs::path& root) {
         ScopedDeviceRoot scoped(root);
         return !host::readDeviceAttribute("/sys/class/dmi/id/sys_vendor");
     }},
    {"device.json", [](const fs::path& root) { return root / "device.json"; },
     [](const fs::path& root) {
         ScopedDeviceRoot scoped(root);
         return host::deviceDescription().empty();
     }},
    {"settings", [](const fs::path& root) { return root / "config/tavrin/Settings.json"; },
     [](const fs::path& root) {
         testsupport::ScopedEnvironment env("XDG_CONFIG_HOME", (root / "config").c_str());
         Settings::shared().reload();
         const bool shipped = Settings::shared().text("updateHost") == "update.tavrin.example";
         return shipped;
     }},
    {"user defaults", [](const fs::path& root) { return root / "UserDefaults.json"; },
     [](const fs::path& root) {
         NSUserDefaults defaults(root / "UserDefaults.json");
         return defaults.integerForKey("launchCount") == 0 && !defaults.stringForKey("buildNo");
     }},
    {"bundle file", [](const fs::path& root) { return root / "deviceData.json"; },
     [](const fs::path& root) { return !NSData::dataWithContentsOfFile(root / "deviceData.json"); }},
};

TEST(HostileFilesTest, EveryReaderRefusesEveryHostileFileAndSaysWhy) {
    for (const auto& hostile : kHostile) {
        for (const auto& reader : kReaders) {
            TempDir root;
            root.write("etc/os-release", "NAME=Test\n"); // a root that is not empty
            const fs::path file = reader.file(root.path());
            fs::create_directories(file.parent_path());
            hostile.make(file);
            LogCapture log;
            EXPECT_TRUE(reader.readsNothing(root.path())) << reader.name << ", " << hostile.name;
            EXPECT_GE(log.countContaining(hostile.reason), 1u) << reader.name << ", " << hostile.name;
            EXPECT_GE(log.countContaining(file.string()), 1u)
                << reader.name << ", " << hostile.name << ": the line names the file";
        }
    }
    Settings::shared().reload();
}

TEST(HostileFilesTest, AnAttributeThatFailsIsLoggedOnceHoweverOftenItIsRead) {
    TempDir root;
    const auto temp = root.write("sys/class/power_supply/BAT0/type", "").replace_filename("temp");
    if (::geteuid() == 0)
        ASSERT_EQ(::mknod(temp.c_str(), S_IFCHR | 0600, makedev(1, 5)), 0); // the node itself
    else
        ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0);
    ScopedDeviceRoot scoped(root.path());
    LogCapture log;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(host::readDeviceAttribute("/sys/class/power_supply/BAT0/temp"));
    EXPECT_EQ(log.countContaining("BAT0/temp"), 1u);
    EXPECT_EQ(log.countContaining("BAT0/type"), 0u) << "an empty attribute is no reading, not a fault";
}

TEST(HostileFilesTest, SysfsAndProcfsAttributesAreReadWhateverSizeTheyState) {
    // procfs states 0 bytes and sysfs 4096 for every attribute: the reader goes by what read() gives.
    if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no procfs";
    const auto status = NSData::dataWithContentsOfFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Name:"), std::string::npos);
    if (fs::exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
        EXPECT_TRUE(NSData::dataWithContentsOfFile("/sys/kernel/mm/transparent_hugepage/enabled"));
    }
}

TEST(HostileFilesTest, JsonNestedFarTooDeepIsRefusedBySettingsDefaultsAndDeviceDescription) {
    // An unknown key holding a value nested 100,000 deep: copying it would overflow the stack.
    const std::string deep = "{\"unknown\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    TempDir root;
    root.write("device.json", deep);
    root.write("config/tavrin/Settings.json", deep);
    root.write("UserDefaults.json", deep);
    Settings::shared(); // made (and read once) before the user's file is in place
    LogCapture log;
    {
        ScopedDeviceRoot scoped(root.path());
        EXPECT_TRUE(host::deviceDescription().empty());
    }
    {
        testsupport::ScopedEnvironment env("XDG_CONFIG_HOME", (root.path() / "config").c_str());
        Settings::shared().reload();
        EXPECT_EQ(Settings::shared().text("updateHost"), "update.tavrin.example") << "the maker's value stays";
    }
    NSUserDefaults defaults(root.path() / "UserDefaults.json");
    EXPECT_EQ(defaults.integerForKey("launchCount"), 0);
    EXPECT_EQ(log.countContaining("nested more than 512 levels"), 3u) << "each of the three says why";
    EXPECT_EQ(log.countContaining("UserDefaults.json"), 1u);
    Settings::shared().reload();
}

TEST(HostileFilesTest, AnUnusableDeviceRootIsNamedWithTheReason) {
    TempDir dir;
    dir.write("file", "x");
    fs::create_directories(dir.path() / "empty");
    dir.write("captured/etc/os-release", "NAME=Test\n");
    const struct {
        const char* name;
        fs::path root;
        std::optional<std::string> problem;
    } cases[] = {
        {"missing", dir.path() / "nowhere", "does not exist"},
        {"a file", dir.path() / "file", "is not a directory"},
        {"empty", dir.path() / "empty", "is empty"},
        {"a captured tree", dir.path() / "captured", std::nullopt},
        {"the live root", "/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(host::deviceRootProblem(c.root), c.problem) << c.name;

    if (::geteuid() != 0) { // root reads any folder
        fs::create_directories(dir.path() / "locked/sys");
        fs::permissions(dir.path() / "locked", fs::perms::none);
        const auto problem = host::deviceRootProblem(dir.path() / "locked");
        fs::permissions(dir.path() / "locked", fs::perms::owner_all);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find("cannot be read: Permission denied"), std::string::npos) << *problem;
    }
}

} // namespace

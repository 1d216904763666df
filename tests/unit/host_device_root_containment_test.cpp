// A captured device root is someone else's tree: its links must not reach the user's files. Every path under it
// resolves as if the root were "/", both through the kernel (openat2 RESOLVE_IN_ROOT) and through the walk used
// where the kernel lacks that, which the tests force. The live root "/" reads as it always did.
#include "TestSupport.h"

#include "host/DeviceIdentities.h"
#include "host/DeviceRoot.h"
#include "host/FileRead.h"
#include "host/MachineFacts.h"
#include "foundation/NSLog.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <map>

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;

// The user's secret beside the capture, as ~/.netrc would be.
constexpr const char* kSecret = "machine mail.example.org login jane password hunter2";

struct Layout {
    TempDir dir;
    fs::path root = dir.path() / "capture";
    fs::path secret = dir.write("home/jane/.netrc", kSecret);
    Layout() { dir.write("capture/etc/os-release", "NAME=Captured\n"); }
    void link(const std::string& target, const std::string& linkInRoot) const {
        fs::create_directories((root / linkInRoot).parent_path());
        fs::create_symlink(target, root / linkInRoot);
    }
    void file(const std::string& pathInRoot, const std::string& content) const {
        dir.write("capture/" + pathInRoot, content);
    }
};

struct Case {
    const char* name;
    void (*plant)(const Layout&);
    const char* read;                    // the device path read
    std::optional<std::string> expected; // what the reader gives
};

const Case kCases[] = {
    {"absolute link to the user's file",
     [](const Layout& l) { l.link(l.secret.string(), "sys/class/dmi/id/product_name"); },
     "/sys/class/dmi/id/product_name", std::nullopt},
    {"absolute link names the capture's own file of that path",
     [](const Layout& l) {
         l.link(l.secret.string(), "sys/class/dmi/id/product_name");
         l.file(l.secret.relative_path().string(), "Captured Model");
     },
     "/sys/class/dmi/id/product_name", "Captured Model"},
    {"dot-dot climbing past the root",
     // Four levels lead to the root, the fifth would leave it for the folder that holds home/.
     [](const Layout& l) { l.link("../../../../../home/jane/.netrc", "sys/class/dmi/id/product_name"); },
     "/sys/class/dmi/id/product_name", std::nullopt},
    {"dot-dot past the root stays at the root",
     [](const Layout& l) {
         l.link("../../../../../../../../home/jane/.netrc", "sys/class/dmi/id/product_name");
         l.file("home/jane/.netrc", "Captured netrc");
     },
     "/sys/class/dmi/id/product_name", "Captured netrc"},
    {"a directory linked out of the root",
     [](const Layout& l) {
         l.dir.write("home/jane/id/product_name", kSecret);
         l.link((l.dir.path() / "home/jane").string(), "sys/class/dmi");
     },
     "/sys/class/dmi/id/product_name", std::nullopt},
    {"dot-dot in the path asked for", [](const Layout&) {}, "/../home/jane/.netrc", std::nullopt},
    {"link to the kernel's own files",
     [](const Layout& l) { l.link("/proc/self/environ", "sys/class/dmi/id/product_name"); },
     "/sys/class/dmi/id/product_name", std::nullopt},
    {"relative class link inside the capture",
     [](const Layout& l) {
         l.file("sys/devices/platform/bat/power_supply/BAT0/model_name", "Cell 42");
         l.link("../../devices/platform/bat/power_supply/BAT0", "sys/class/power_supply/BAT0");
     },
     "/sys/class/power_supply/BAT0/model_name", "Cell 42"},
    {"absolute link inside the capture",
     [](const Layout& l) {
         l.file("sys/devices/virtual/dmi/id/product_name", "ThinkPad");
         l.link("/sys/devices/virtual/dmi/id", "sys/class/dmi/id");
     },
     "/sys/class/dmi/id/product_name", "ThinkPad"},
    {"links in a loop",
     [](const Layout& l) {
         l.link("b", "sys/class/dmi/id/a");
         l.link("a", "sys/class/dmi/id/b");
     },
     "/sys/class/dmi/id/a", std::nullopt},
};

class DeviceRootContainment : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { host::resolveInRootByWalking(GetParam()); }
    void TearDown() override { host::resolveInRootByWalking(false); }
};

TEST_P(DeviceRootContainment, EveryPathResolvesAsIfTheRootWereSlash) {
    for (const auto& c : kCases) {
        Layout layout;
        c.plant(layout);
        ScopedDeviceRoot scoped(layout.root);
        LogCapture log;
        EXPECT_EQ(host::readDeviceAttribute(c.read), c.expected) << c.name;
        const fs::path asked(c.read);
        const std::string name = asked.filename().string();
        const char* names[] = {name.c_str()};
        const auto listed = host::readDirectoryAttributes(host::underRoot(asked.parent_path().string()), names);
        EXPECT_EQ(listed.empty() ? std::nullopt : std::optional(listed.begin()->second), c.expected)
            << c.name << ", read with its directory's other attributes";
        const auto file = host::readDeviceFile(c.read);
        EXPECT_EQ(file.has_value(), c.expected.has_value()) << c.name;
        if (file) {
            EXPECT_EQ(file->find(kSecret), std::string::npos) << c.name;
        }
        EXPECT_EQ(log.countContaining("hunter2"), 0u) << c.name;
    }
}

TEST_P(DeviceRootContainment, ListingsDescriptionAndIdentitiesStayInside) {
    Layout layout;
    layout.dir.write("home/jane/BAT-jane/serial_number", "SECRET-SERIAL");
    layout.link((layout.dir.path() / "home/jane").string(), "sys/class/power_supply");
    layout.link(layout.secret.string(), "device.json");
    layout.dir.write("home/jane/serial", "SECRET-DT-SERIAL");
    layout.link((layout.dir.path() / "home/jane/serial").string(), "sys/class/dmi/id/product_serial");
    ScopedDeviceRoot scoped(layout.root);
    LogCapture log;
    EXPECT_TRUE(host::deviceDirectoryEntries(host::underRoot("/sys/class/power_supply")).empty());
    EXPECT_TRUE(host::deviceDescription().empty());
    const auto identities = host::deviceIdentities();
    EXPECT_TRUE(identities.serialNumbers.empty());
    EXPECT_EQ(log.countContaining("hunter2"), 0u);
    EXPECT_FALSE(host::openDeviceFile(host::underRoot("/sys/class/power_supply/BAT-jane/serial_number"), O_RDONLY));
}

// The machine's own facts (model, processor, disks) are read through the same containment as every other file.
TEST_P(DeviceRootContainment, MachineFactsStayInside) {
    Layout layout;
    layout.file("sys/class/dmi/id/sys_vendor", "LENOVO");
    layout.link(layout.secret.string(), "sys/class/dmi/id/product_name");
    layout.link("../../../../../home/jane/.netrc", "sys/class/dmi/id/product_version");
    ScopedDeviceRoot scoped(layout.root);
    LogCapture log;
    const auto facts = host::machineFacts(false);
    EXPECT_EQ(facts.model.value_or("").find("hunter2"), std::string::npos);
    for (const auto& failure : facts.readFailures) EXPECT_EQ(failure.reason.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.countContaining("hunter2"), 0u);
}

TEST_P(DeviceRootContainment, ListingsFollowLinksThatStayInside) {
    Layout layout;
    layout.file("sys/devices/psu/BAT0/type", "Battery");
    layout.file("sys/devices/psu/AC/type", "Mains");
    layout.link("../devices/psu", "sys/class/power_supply");
    ScopedDeviceRoot scoped(layout.root);
    EXPECT_EQ(host::deviceDirectoryEntries(host::underRoot("/sys/class/power_supply")),
              (std::vector<std::string>{"AC", "BAT0"}));
    EXPECT_EQ(host::readAttributeAt(host::underRoot("/sys/class/power_supply") / "BAT0" / "type"), "Battery");
}

// A class device's attributes read together give what each reads alone, whatever kind of entry each name is.
TEST_P(DeviceRootContainment, AttributesReadTogetherAsEachAlone) {
    Layout layout;
    const std::string bat = "sys/class/power_supply/BAT0/";
    layout.file(bat + "type", "Battery\n");
    layout.file(bat + "capacity", "40 \t\nsecond line\n");
    layout.file(bat + "status", "\n");
    layout.file("sys/devices/cell/model", "Cell 42\n");
    layout.link("/sys/devices/cell/model", bat + "model_name");
    layout.link(layout.secret.string(), bat + "manufacturer");
    layout.link("../../../../../home/jane/.netrc", bat + "serial_number");
    fs::create_directories(layout.root / bat / "present");
    ASSERT_EQ(::mkfifo((layout.root / bat / "online").c_str(), 0600), 0);
    ScopedDeviceRoot scoped(layout.root);
    LogCapture log;
    const char* names[] = {"type",   "capacity", "status", "model_name", "manufacturer", "serial_number", "present",
                           "online", "missing",  ".",      ".."};
    const auto directory = host::underRoot("/sys/class/power_supply/BAT0");
    const auto together = host::readDirectoryAttributes(directory, names);
    std::map<std::string, std::string, std::less<>> alone;
    for (const char* name : names) {
        if (auto value = host::readAttributeAt(directory / name)) alone.emplace(name, *value);
    }
    EXPECT_EQ(together, alone);
    EXPECT_EQ(together, (std::map<std::string, std::string, std::less<>>{
                            {"capacity", "40"}, {"model_name", "Cell 42"}, {"type", "Battery"}}));
    EXPECT_EQ(log.countContaining("hunter2"), 0u);
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, DeviceRootContainment, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Walk" : "Openat2"; });

TEST(DeviceRootLive, TheLiveRootReadsThroughItsLinksAsBefore) {
    ASSERT_TRUE(host::deviceRootIsLive());
    if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no procfs";
    // /proc/self is a link the live root must follow.
    const auto status = host::readDeviceFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Name:"), std::string::npos);
    EXPECT_TRUE(host::readDeviceAttribute("/proc/self/comm"));
}

} // namespace

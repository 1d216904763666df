// The device's identity under captured device roots: the machine identifier of uname, the kernel variables with
// their size-first protocol, and the OS build number.
#include "TestSupport.h"

#include "deviceBase.h"
#include "host/sysctl.h"
#include "host/utsname.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;

namespace {

// The record is zero-initialised, so machine reads as empty if uname fills nothing. The EXPECT
// records a failure when uname returns nonzero but still lets the function return.
std::string unameMachine() {
    host::utsname record{};
    EXPECT_EQ(host::uname(&record), 0);
    return record.machine;
}

// The build number is the release with every character that is not a letter or digit dropped:
// "6.5.0-35-generic" gives "65035generic". architecture defaults to x86_64, so only the aarch64
// row names it. The device identifier is the fixed prefix plus the machine string, and the
// architecture identifier is the same prefix plus the architecture.
TEST(IdentityHost, FixtureDevicesIdentifyThemselves) {
    struct Case {
        const char* device;
        std::string machine;
        std::optional<std::string> model;
        std::string release;
        std::string build;
        std::string architecture = "x86_64";
    } cases[] = {
        {"pinephone", "pine64,pinephone-1.2", "Pine64 PinePhone (1.2)", "6.6.0-pinephone", "660pinephone", "aarch64"},
        {"thinkpad-t14", "LENOVO,20S0CTO1WW", "20S0CTO1WW", "6.5.0-35-generic", "65035generic"},
        {"dell-xps13", "Dell Inc.,XPS 13 9310", "07P9Y7", "6.8.9-200.fc39.x86_64", "689200fc39x8664"},
        {"qemu-vm", "QEMU,Standard PC (Q35 + ICH9, 2009)", std::nullopt, "6.1.0-18-amd64", "61018amd64"},
        {"microvm-epyc", "x86_64", std::nullopt, "6.18.44-fc-v2771", "61844fcv2771"},
    };
    for (const auto& c : cases) {
        // The root lives only for one loop iteration, so each fixture replaces the previous one
        // and nothing leaks into the next case.
        ScopedDeviceRoot root(testsupport::deviceFixture(c.device));
        EXPECT_EQ(unameMachine(), c.machine) << c.device;
        EXPECT_EQ(deviceBase::getSysInfoByName("hw.machine"), c.machine) << c.device;
        EXPECT_EQ(deviceBase::hwmodel(), c.model) << c.device;
        EXPECT_EQ(deviceBase::getSysInfoByName("kern.osversion"), c.release) << c.device;
        EXPECT_EQ(deviceBase::getOSBuildNumber(), c.build) << c.device;
        EXPECT_EQ(deviceBase::getSysInfoByName("hw.machine_arch"), c.architecture) << c.device;
        EXPECT_EQ(deviceBase::architectureIdentifier(), "Tavrin_" + c.architecture) << c.device;
        // The object is constructed while the fixture root is in place, and its answers must match
        // the same machine string that uname gave.
        deviceBase db{deviceBase::OfflineTag{}};
        EXPECT_EQ(db.deviceStringData(), c.machine) << c.device;
        EXPECT_EQ(db.deviceIdentifier(), "Tavrin_" + c.machine) << c.device;
    }
}

// The expected lookup order: first the first entry of the device-tree compatible list, then DMI as
// "vendor,product", then the machine named in device.json.
TEST(IdentityHost, MachineIdentifierFallsBackFromDeviceTreeToDmiToKernel) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string expected;
    } cases[] = {
        {"first compatible entry only",
         {{"proc/device-tree/compatible", std::string("raspberrypi,4-model-b\0brcm,bcm2711\0", 35)}},
         "raspberrypi,4-model-b"},
        {"device tree wins over DMI",
         {{"proc/device-tree/compatible", std::string("purism,librem5r4\0purism,librem5\0fsl,imx8mq\0", 44)},
          {"sys/class/dmi/id/sys_vendor", "Purism\n"},
          {"sys/class/dmi/id/product_name", "Librem 5\n"}},
         "purism,librem5r4"},
        {"empty compatible falls to DMI",
         {{"proc/device-tree/compatible", std::string("\0", 1)},
          {"sys/class/dmi/id/sys_vendor", "LENOVO\n"},
          {"sys/class/dmi/id/product_name", "20XW003FUS\n"}},
         "LENOVO,20XW003FUS"},
        {"vendor without product falls to the kernel", {{"sys/class/dmi/id/sys_vendor", "Valve\n"}}, "x86_64"},
        {"nothing but the description", {}, "x86_64"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Every case gets a description naming x86_64, so the last fallback always has an answer.
        dir.write("device.json", R"({"uname": {"machine": "x86_64"}})");
        for (const auto& [path, content] : c.files) dir.write(path, content);
        ScopedDeviceRoot root(dir.path());
        EXPECT_EQ(unameMachine(), c.expected) << c.name;
    }
}

// Without a description or any files, uname still succeeds with an empty machine. The device
// identifier is then the bare prefix.
TEST(IdentityHost, EmptyRootHasNoIdentityButStillAnswers) {
    TempDir dir;
    ScopedDeviceRoot root(dir.path());
    EXPECT_EQ(unameMachine(), "");
    EXPECT_FALSE(deviceBase::hwmodel());
    EXPECT_FALSE(deviceBase::getOSBuildNumber());
    deviceBase db{deviceBase::OfflineTag{}};
    EXPECT_EQ(db.deviceIdentifier(), "Tavrin_");
}

// Size-first protocol: a null buffer asks only for the size, which includes the terminating NUL
// (string length + 1).
TEST(IdentityHost, KernelVariablesFollowTheSizeFirstProtocol) {
    ScopedDeviceRoot root(testsupport::deviceFixture("pinephone"));
    size_t size = 0;
    ASSERT_EQ(host::sysctlbyname("hw.model", nullptr, &size, nullptr, 0), 0);
    EXPECT_EQ(size, std::string("Pine64 PinePhone (1.2)").size() + 1);

    // A buffer that is too small makes the call fail with ENOMEM and writes the size it needs back
    // into smallSize.
    char small[4];
    size_t smallSize = sizeof small;
    // errno is cleared first so the check sees only what this call sets.
    errno = 0;
    EXPECT_EQ(host::sysctlbyname("hw.model", small, &smallSize, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(smallSize, size);

    // The buffer is filled with 'x', so the check on back() proves that the call wrote the
    // terminator itself.
    std::string buffer(size, 'x');
    ASSERT_EQ(host::sysctlbyname("hw.model", buffer.data(), &size, nullptr, 0), 0);
    EXPECT_EQ(buffer.back(), '\0');

    errno = 0;
    // An unknown name fails with ENOENT, and the deviceBase wrapper turns that into an empty
    // optional.
    EXPECT_EQ(host::sysctlbyname("hw.nosuchthing", nullptr, &size, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(deviceBase::getSysInfoByName("hw.nosuchthing"));

    // In the numeric form, supplying a new value is refused, and an unknown code under CTL_KERN
    // fails as well.
    const int model[2] = {host::CTL_HW, host::HW_MODEL};
    const char text[] = "new";
    EXPECT_EQ(host::sysctl(model, 2, nullptr, &size, text, sizeof text), -1) << "writes are refused";
    const int unknown[2] = {host::CTL_KERN, 9999};
    EXPECT_EQ(host::sysctl(unknown, 2, nullptr, &size, nullptr, 0), -1);
}

// Letters and digits are kept, non-ASCII letters whole; bytes that are not well-formed UTF-8 are
// dropped. When the osrelease file is missing, the release in the description is used; with
// neither, there is no build number.
TEST(IdentityHost, OSBuildNumberKeepsOnlyLettersAndDigits) {
    struct Case {
        const char* name;
        std::string osrelease; // file content; empty means no file
        std::string description;
        std::optional<std::string> expected;
    } cases[] = {
        {"trailing zero byte and newline", std::string("6.1.0-18-amd64\0\n", 16), "{}", "61018amd64"},
        {"punctuation of every kind", "5.15.0+rpt-rpi-v8 #1 SMP\n", "{}", "5150rptrpiv81SMP"},
        {"already alphanumeric", "21G115\n", "{}", "21G115"},
        {"non-ASCII letters stay", "6.6-jäger\n", "{}", "66jäger"},
        {"ill-formed bytes are dropped", "6.6\xff\xfe-x\n", "{}", "66x"},
        {"description when the file is missing", "", R"({"uname": {"release": "6.6.0-pinephone"}})", "660pinephone"},
        {"nothing anywhere", "", "{}", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // An empty osrelease means no file at all, so this table cannot express an empty file.
        if (!c.osrelease.empty()) dir.write("proc/sys/kernel/osrelease", c.osrelease);
        dir.write("device.json", c.description);
        ScopedDeviceRoot root(dir.path());
        EXPECT_EQ(deviceBase::getOSBuildNumber(), c.expected) << c.name;
    }
}

// The inner block ends the first root before the second is installed. In the empty root neither
// proc/stat nor a described uptime exists, so the call fails.
TEST(IdentityHost, BootTimeComesFromProcStatOrTheDescribedUptime) {
    TempDir dir;
    dir.write("proc/stat", "cpu  1 2 3 4\nbtime 1700000000\nprocesses 5\n");
    {
        ScopedDeviceRoot root(dir.path());
        host::timeval boot{};
        size_t size = sizeof boot;
        const int mib[2] = {host::CTL_KERN, host::KERN_BOOTTIME};
        // The boot time is the btime line of proc/stat, and the call reports 16 bytes written.
        ASSERT_EQ(host::sysctl(mib, 2, &boot, &size, nullptr, 0), 0);
        EXPECT_EQ(size, 16u);
        EXPECT_EQ(boot.tv_sec, 1700000000);
    }
    TempDir empty;
    ScopedDeviceRoot root(empty.path());
    size_t size = 0;
    EXPECT_EQ(host::sysctlbyname("kern.boottime", nullptr, &size, nullptr, 0), -1);
}

// Runs against the real machine with no device root installed, so it only checks that some
// identifier and some build number are present.
TEST(IdentityHost, LiveMachineHasAnIdentifier) {
    // Whatever this machine is, it is identified by something.
    EXPECT_FALSE(unameMachine().empty());
    EXPECT_TRUE(deviceBase::getOSBuildNumber());
}

} // namespace

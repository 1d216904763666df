// What the command line loads: the program links no TLS, crypto or transfer library, and a report that needs no
// transfer never maps one; libcurl (with its TLS stack) comes in only with the first transfer, and not at all when
// the update host's name has no address.
#include "ProcessRunner.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Shared objects a run that transfers nothing must not load.
const std::regex kNetworkLibraries(R"(lib(curl|ssl|crypto|gnutls|nettle|hogweed|nss3|gcrypt|ssh2?|ldap)[-.\w]*\.so)");

// The shared objects the dynamic loader opened during the run, from its own trace ("file=NAME [0];  ..."),
// dlopen included, so what was mapped at any moment up to the exit is seen.
std::string loadedObjects(const testsupport::ProcessResult& run) {
    std::string names;
    const std::regex opened(R"(file=(\S+) +\[)");
    for (std::sregex_iterator it(run.err.begin(), run.err.end(), opened), end; it != end; ++it)
        names += (*it)[1].str() + "\n";
    return names;
}

TEST(LoadedLibraries, ProgramLinksNoTransferOrCryptoLibrary) {
    const std::string ldd =
        testsupport::commandOutput("ldd '" + (testsupport::binaryDir() / "tavrin").string() + "' 2>&1");
    ASSERT_THAT(ldd, HasSubstr("libQt6Core")) << "ldd ran";
    std::smatch found;
    EXPECT_FALSE(std::regex_search(ldd, found, kNetworkLibraries)) << found.str() << "\n" << ldd;
}

// The libraries only some machines need: libnl (Wi-Fi hardware) and libudev (battery events on the live machine).
// The program links none of them, nor libpci (graphics are named from pci.ids directly); a report over a captured
// device that needs none (its Wi-Fi and battery are captured) maps none.
TEST(LoadedLibraries, LibrariesOnlySomeMachinesNeedAreLoadedWhenNeeded) {
    const std::regex kMachineLibraries(R"(lib(nl-3|nl-genl-3|pci|udev)\.so)");
    const std::string ldd =
        testsupport::commandOutput("ldd '" + (testsupport::binaryDir() / "tavrin").string() + "' 2>&1");
    ASSERT_THAT(ldd, HasSubstr("libQt6Core")) << "ldd ran";
    std::smatch found;
    EXPECT_FALSE(std::regex_search(ldd, found, kMachineLibraries)) << found.str() << "\n" << ldd;

    testsupport::TempDir home;
    const auto run = testsupport::runProgram(
        "tavrin",
        {"report", "--format", "json", "--offline", "--device-root", testsupport::deviceFixture("pinephone").string()},
        {{"HOME", home.path().string()},
         {"XDG_CONFIG_HOME", (home.path() / "config").string()},
         {"XDG_CACHE_HOME", (home.path() / "cache").string()},
         {"LD_DEBUG", "files"}});
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
    const std::string objects = loadedObjects(run);
    ASSERT_THAT(objects, HasSubstr("libQt6Core")) << "the loader's trace was read";
    EXPECT_FALSE(std::regex_search(objects, found, kMachineLibraries)) << found.str();
    EXPECT_THAT(run.out, HasSubstr("\"network.currentWifiSSID\"")) << "the Wi-Fi rows are in the report";
}

TEST(LoadedLibraries, OfflineReportLoadsNoNetworkLibraryAndAnOnlineOneLoadsLibcurlOnDemand) {
    testsupport::TempDir home;
    home.write("config/tavrin/Settings.json", R"({"updateHost": "127.0.0.1:9", "requestTimeout": 5})");
    const std::map<std::string, std::string> environment = {{"HOME", home.path().string()},
                                                            {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                                                            {"XDG_CACHE_HOME", (home.path() / "cache").string()},
                                                            {"LD_DEBUG", "files"}};
    const std::string root = testsupport::deviceFixture("pinephone").string();

    const auto offline = testsupport::runProgram(
        "tavrin", {"report", "--format", "json", "--offline", "--device-root", root}, environment);
    ASSERT_EQ(offline.status, 0) << offline.err.substr(0, 2000);
    const std::string offlineObjects = loadedObjects(offline);
    ASSERT_THAT(offlineObjects, HasSubstr("libQt6Core")) << "the loader's trace was read";
    std::smatch found;
    EXPECT_FALSE(std::regex_search(offlineObjects, found, kNetworkLibraries)) << found.str();

    // The online refresh is the first transfer: libcurl comes in with it (the update host refuses at once).
    const auto online =
        testsupport::runProgram("tavrin", {"report", "--format", "json", "--device-root", root}, environment);
    ASSERT_EQ(online.status, 0) << online.err.substr(0, 2000);
    EXPECT_THAT(loadedObjects(online), HasSubstr("libcurl.so.4"));
    EXPECT_EQ(online.out, offline.out) << "the refused refresh leaves the bundled record";

    // A host name without an address (".invalid" never has one) ends the refresh before libcurl is loaded. The
    // environment's proxies are cleared: through a proxy the name is the proxy's to resolve.
    auto unresolvable = environment;
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unresolvable[proxy] = "";
    home.write("config/tavrin/Settings.json", R"({"updateHost": "update.tavrin.invalid", "requestTimeout": 5})");
    const auto nameless =
        testsupport::runProgram("tavrin", {"report", "--format", "json", "--device-root", root}, unresolvable);
    ASSERT_EQ(nameless.status, 0) << nameless.err.substr(0, 2000);
    const std::string namelessObjects = loadedObjects(nameless);
    EXPECT_FALSE(std::regex_search(namelessObjects, found, kNetworkLibraries)) << found.str();
    // The resolver says so at once where there is one; a silent one runs into the launch's deadline instead.
    EXPECT_TRUE(nameless.err.find("Could not resolve host: update.tavrin.invalid") != std::string::npos ||
                nameless.err.find("no answer within") != std::string::npos)
        << nameless.err.substr(0, 2000);
    EXPECT_EQ(nameless.out, offline.out);
}

} // namespace

// The launch-time update of the device record against a loopback HTTPS server: the request, how answers are
// applied, and every failure leaving the bundled values in place.
#include "HttpsTestServer.h"
#include "TestSupport.h"

#include "deviceBase.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/Settings.h"
#include "foundation/TrustedCertificates.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using nlohmann::json;
using testsupport::HttpsTestServer;
using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;

namespace {

// Identifier of the bundled record this device must use; the request, the answers and the cache
// file all key on it.
const std::string kPinePhone = "Tavrin_pine64,pinephone-1.2";
using Response = HttpsTestServer::Response;

// A generated body of the given size, sent with its length declared up front only when
// declareLength is set, so the size limit is met both before and during reading.
Response streamed(uint64_t bytes, bool declareLength) {
    Response r;
    r.streamedBytes = bytes;
    r.declareLength = declareLength;
    return r;
}

// The bundled record of the PinePhone in the test bundle.
const json kBundledRecord = {
    {"deviceIdentifier", kPinePhone},
    {"device", {{"model", "PinePhone"}, {"weight", 185}, {"releaseDate", "2020-01-01"}}},
    {"cpu", {{"type", "Allwinner A64"}, {"speed", 1152}, {"coreCount", 4}}},
    {"display", {{"size", 5.95}, {"resolution", {{"horizontal", 720}, {"vertical", 1440}}}}},
    {"os", {{"AI", 0}}},
};

// Each case gets a fresh bundle, a running loopback server the shared settings point at, and a
// snapshot of the bundled values to compare with.
class DatabaseUpdate : public ::testing::Test {
protected:
    // previousBundle_ is read in the initializer list, before the body swaps the main bundle, so
    // the destructor can put the earlier path back.
    DatabaseUpdate()
        : root_(testsupport::deviceFixture("pinephone")), previousBundle_(NSBundle::mainBundle().bundlePath()) {
        // CFBundleVersion 42 reappears as b=42 in the request path.
        bundle_.write("Info.json", R"({"CFBundleShortVersionString": "1.0", "CFBundleVersion": "42"})");
        // The catalogue lists another device before the PinePhone, so the bundled lookup has a
        // record to pass over.
        bundle_.write("deviceData.json",
                      json{{"devices", {{{"deviceIdentifier", "Tavrin_x86_64"}}, kBundledRecord}}}.dump());
        NSBundle::setMainBundlePath(bundle_.path());
        // Started before its host, port and CA file are copied into the settings below.
        server.start();
        Settings::shared().set("updateHost", server.hostAndPort());
        Settings::shared().set("caFile", server.caFile().string());
        // A 20 s request timeout; the cases that need a shorter one lower it and set it back.
        Settings::shared().set("requestTimeout", 20);
        // These cases are about the answer, not the launch's deadline, which a loaded machine could miss.
        Settings::shared().set("launchRefreshSeconds", 60);
        // Values built without contacting the server; every failure case must leave exactly these.
        bundled = deviceBase(deviceBase::OfflineTag{}).deviceString();
        // Each case starts without an answer cached by the one before.
        std::error_code ec;
        // The error_code overload keeps a missing cache file from throwing.
        std::filesystem::remove(deviceBase::answerCacheFile(kPinePhone), ec);
        // Lines logged during setup are dropped so each case counts only its own.
        log.clear();
    }
    // The body runs before the members are destroyed, so the server is stopped while it still
    // exists; the shared settings and bundle path are reset so nothing set here reaches later
    // tests.
    ~DatabaseUpdate() override {
        server.stop();
        Settings::shared().set("caFile", "");
        Settings::shared().set("launchRefreshSeconds", 1.5);
        NSBundle::setMainBundlePath(previousBundle_);
    }

    // Constructing a deviceBase runs the launch-time update, as the request count checked right
    // after it shows; each call is a separate launch.
    std::unique_ptr<deviceBase> launch() { return std::make_unique<deviceBase>(); }
    // Serves the document as the whole body; status defaults to 200.
    void answer(const json& document, int status = 200) {
        server.setResponse(HttpsTestServer::Response::withBody(document.dump(), status));
    }

    LogCapture log;
    ScopedDeviceRoot root_;
    TempDir bundle_;
    std::filesystem::path previousBundle_;
    HttpsTestServer server;
    deviceBase::PropertyDictionary bundled;
};

TEST_F(DatabaseUpdate, RequestNamesTheDeviceByDigestBuildAndKernel) {
    answer(json::object());
    launch();
    ASSERT_EQ(server.requestCount(), 1u);
    // b=42 is the fixture's CFBundleVersion; one launch makes exactly one request.
    EXPECT_EQ(server.lastRequestPath(), "/tavrinios/?idstr=2cad7a934be0675c0d6306d94844a4f5&b=42&k=660pinephone");
}

TEST_F(DatabaseUpdate, AnswerReplacesBundledValuesKeyByKey) {
    // Keys join group and field into one camel-case name: cpu.speed 1152 becomes cpuSpeed with the
    // text 1152.
    ASSERT_EQ(bundled.at("cpuSpeed"), "1152");
    // One matching record in a catalogue: a changed value, a group the bundle lacks, and a null
    // that must not count.
    answer({{"devices",
             {{{"deviceIdentifier", kPinePhone},
               {"cpu", {{"speed", 1200}}},
               {"gpu", {{"type", "Mali-400 MP2"}}},
               {"device", {{"model", nullptr}}}}}}});
    auto db = launch();
    EXPECT_EQ(db->getPropertyValue("cpuSpeed"), "1200") << "replaced";
    EXPECT_EQ(db->getPropertyValue("gpuType"), "Mali-400 MP2") << "added";
    EXPECT_EQ(db->getPropertyValue("cpuType"), "Allwinner A64") << "kept: the answer lacks it";
    EXPECT_EQ(db->getPropertyValue("deviceModel"), "PinePhone") << "kept: null is no text";
    // Yields something false when neither the answer nor the bundle has the key.
    EXPECT_FALSE(db->getPropertyValue("backMp")) << "neither provides it";
    // deviceString is kPinePhone without its Tavrin_ prefix.
    EXPECT_EQ(db->getPropertyValue("deviceString"), "pine64,pinephone-1.2");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DatabaseUpdate, AHostNamedByNameIsLookedUpAndReached) {
    // The loader looks the name up itself and hands libcurl the addresses; the certificate is still checked against
    // the name ("localhost" is one of the test certificate's names).
    Settings::shared().set("updateHost", "localhost:" + std::to_string(server.port()));
    answer({{"deviceIdentifier", kPinePhone}, {"cpu", {{"speed", 1300}}}});
    auto db = launch();
    EXPECT_EQ(db->getPropertyValue("cpuSpeed"), "1300");
    // The message is built only when the expectation fails, which is when a line exists, so
    // front() has one to return.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(DatabaseUpdate, SingleRecordAppliesWhateverItsIdentifierOnEverySuccessStatus) {
    // Both 200 and 203 count as success.
    for (int status : {200, 203}) {
        // A lone record, not inside a devices list, is applied even though its identifier names
        // another device.
        answer({{"deviceIdentifier", "Tavrin_iPhone14,2"}, {"cpu", {{"type", "status " + std::to_string(status)}}}},
               status);
        auto db = launch();
        EXPECT_EQ(db->getPropertyValue("cpuType"), "status " + std::to_string(status));
        // cpuSpeed keeps its bundled 1152 because the record brings only cpu.type.
        EXPECT_EQ(db->getPropertyValue("cpuSpeed"), "1152");
    }
}

TEST_F(DatabaseUpdate, FailuresLogTheirLineAndKeepTheBundledValues) {
    // Every group has the wrong JSON type, whether text, number, array, boolean or null; none may
    // change a value or log a line.
    json everyFieldWrong = {{"deviceIdentifier", kPinePhone}};
    // Six 1 MB texts stay under the 8 MiB limit, so the document is read and walked.
    for (const char* group : {"device", "cpu", "gpu", "cameras", "os", "display"})
        everyFieldWrong[group] = std::string(1 << 20, 'x');
    everyFieldWrong["power"] = 5;
    everyFieldWrong["connectivity"] = json::array({"wifi", "bluetooth"});
    everyFieldWrong["cellular"] = true;
    everyFieldWrong["generic"] = nullptr;
    // Groups are objects here but each leaf has the wrong type, such as an array for the model or
    // an object for the speed.
    json everyLeafWrong = {{"deviceIdentifier", kPinePhone},
                           {"device", {{"model", json::array()}, {"dimensions", 3}, {"weight", json::object()}}},
                           {"cpu", {{"type", nullptr}, {"speed", {{"MHz", 1}}}, {"coreCount", json::array({4})}}},
                           {"display", {{"size", nullptr}, {"resolution", "720x1440"}}},
                           {"os", {{"AI", nullptr}}}};
    // A record that would change a value, were it applied.
    json served = kBundledRecord;
    // Only cpu.type differs from the bundle, so comparing against bundled shows at once if a case
    // applied this record.
    served["cpu"]["type"] = "Served";
    // Status 500 and 404 carrying a valid record show that a failure status alone rejects the
    // answer; trailing text, a NUL, two records, a scalar, deep nesting and bad UTF-8 show that
    // only one complete object is taken; the two 1 GiB streams hit the 8 MiB limit with or without
    // a declared length.
    struct Case {
        const char* name;
        HttpsTestServer::Response response;
        // Empty means the case must log nothing at all.
        std::string logged; // start of the one expected line
    } cases[] = {
        {"HTML instead of JSON", Response::withBody("<html>Bad gateway</html>"), "JSON Parsing Error: parse error"},
        {"error page that is a record", Response::withBody(served.dump(), 500),
         "Error: The update server answered with HTTP status 500"},
        {"not found, as a record", Response::withBody(served.dump(), 404),
         "Error: The update server answered with HTTP status 404"},
        {"bad gateway page", Response::withBody("<html>Bad gateway</html>", 502),
         "Error: The update server answered with HTTP status 502"},
        {"record, then garbage", Response::withBody(served.dump() + " trailing"), "JSON Parsing Error: parse error"},
        {"record, then a NUL and garbage", Response::withBody(served.dump() + std::string("\0garbage", 8)),
         "JSON Parsing Error: the data holds a NUL byte"},
        {"two records", Response::withBody(served.dump() + served.dump()), "JSON Parsing Error: parse error"},
        {"empty body", Response::withBody(""), "JSON Parsing Error: "},
        {"scalar document", Response::withBody("42"), "JSON Parsing Error: the JSON text does not start"},
        {"a million levels deep", Response::withBody(std::string(1000000, '[') + std::string(1000000, ']')),
         "JSON Parsing Error: the document is nested more than 512 levels deep"},
        {"ill-formed UTF-8", Response::withBody("{\"deviceIdentifier\": \"\xC3\x28\"}"), "JSON Parsing Error: "},
        {"1 GiB body with its length", streamed(1ull << 30, true),
         "Error: The response is larger than the limit of 8 MiB"},
        {"1 GiB body without a length", streamed(1ull << 30, false),
         "Error: The response is larger than the limit of 8 MiB"},
        {"catalogue without this device",
         Response::withBody(R"({"devices": [{"deviceIdentifier": "Tavrin_x86_64", "cpu": {"type": "x"}}]})"),
         "No matching device found for identifier: " + kPinePhone},
        {"every group of the wrong type, with 1 MB texts", Response::withBody(everyFieldWrong.dump()), ""},
        {"every leaf of the wrong type", Response::withBody(everyLeafWrong.dump()), ""},
    };
    // Each case swaps the served response and clears the log before its own launch.
    for (auto& c : cases) {
        server.setResponse(c.response);
        log.clear();
        auto db = launch();
        auto values = db->deviceString();
        // The whole set of values must equal the snapshot, not only the key the served record
        // would change.
        EXPECT_EQ(values, bundled) << c.name;
        if (c.logged.empty()) {
            // front() runs only on failure, when a line exists; substr keeps the 1 MB texts out of
            // the output.
            EXPECT_TRUE(log.lines().empty()) << c.name << ": " << log.lines().front().substr(0, 200);
        } else {
            // ASSERT returns from the test, so a wrong count ends the loop before front() is read
            // from an empty log.
            ASSERT_EQ(log.lines().size(), 1u) << c.name;
            EXPECT_TRUE(log.lines().front().starts_with(c.logged))
                << c.name << ": " << log.lines().front().substr(0, 200);
        }
    }
}

// Binding port 0 on loopback lets the kernel pick a free port; reading it back and closing the
// socket leaves a port with no listener, so connecting to it is refused.
uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST_F(DatabaseUpdate, TransportFailuresLogAnActionableError) {
    // This answer would change cpuType if any transport failure let it through.
    answer({{"deviceIdentifier", kPinePhone}, {"cpu", {{"type", "must not be applied"}}}});
    testsupport::TempDir emptyStore;
    // Its destructor runs on every exit from the test, including an ASSERT's early return, so the
    // overridden system store never reaches later tests.
    struct RestoreSystemStore {
        ~RestoreSystemStore() { TrustedCertificatesSetSystemFileForTesting({}); }
    } restore;
    // With caFile empty, the server's self-signed certificate is checked against the system store,
    // which does not hold it; the last two cases point that store at a missing file and at an
    // empty one.
    struct Case {
        const char* name;
        std::string host;
        std::string caFile;
        std::string logged;
        std::string systemCertificates = {}; // stands in for the system's store when not empty
    } cases[] = {
        {"untrusted certificate", server.hostAndPort(), "", "Error: SSL certificate problem: self-signed certificate"},
        {"refused connection", "127.0.0.1:" + std::to_string(closedPort()), server.caFile().string(),
         "Error: Failed to connect to 127.0.0.1"},
        // Without any name service the resolver may time out instead; either way the line says what failed.
        {"unresolvable host", "update.tavrin.example", server.caFile().string(), "Error: "},
        {"missing trust file", server.hostAndPort(), "/nonexistent/ca.pem",
         "Error: error setting certificate file: /nonexistent/ca.pem"},
        // A minimal system without the ca-certificates package, and one where the store is there but empty.
        {"no system store", server.hostAndPort(), "",
         "Error: no trusted certificates on this system (install ca-certificates)", "/nonexistent/ca-certificates.crt"},
        {"empty system store", server.hostAndPort(), "",
         "Error: no trusted certificates on this system (install ca-certificates)",
         emptyStore.write("ca-certificates.crt", "").string()},
    };
    // 5 s bounds the unresolvable-host case, whose resolver may wait instead of failing at once.
    Settings::shared().set("requestTimeout", 5);
    for (const auto& c : cases) {
        Settings::shared().set("updateHost", c.host);
        Settings::shared().set("caFile", c.caFile);
        // An empty path keeps the system's own store.
        TrustedCertificatesSetSystemFileForTesting(c.systemCertificates);
        log.clear();
        auto db = launch();
        EXPECT_EQ(db->deviceString(), bundled) << c.name;
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_TRUE(log.lines().front().starts_with(c.logged)) << c.name << ": " << log.lines().front();
        // The unresolvable host must log one of two exact forms, depending on how the resolver
        // fails.
        if (c.host == "update.tavrin.example") {
            const std::string line = log.lines().front();
            EXPECT_TRUE(line == "Error: Could not resolve host: update.tavrin.example" ||
                        line.starts_with("Error: Resolving timed out"))
                << line;
        }
    }
    // Back to the fixture's 20 s.
    Settings::shared().set("requestTimeout", 20);
}

TEST_F(DatabaseUpdate, RedirectAwayFromHttpsIsRefused) {
    // A plain-HTTP redirect target: the loader must not follow it.
    Response redirect = Response::withBody("", 302);
    // The target is plain HTTP on a port with no listener, so even a followed redirect reaches no
    // server.
    redirect.headers = {"Location: http://127.0.0.1:" + std::to_string(closedPort()) + "/tavrinios/"};
    server.setResponse(redirect);
    auto db = launch();
    EXPECT_EQ(db->deviceString(), bundled);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines().front().starts_with("Error: ")) << log.lines().front();
    EXPECT_NE(log.lines().front().find("Protocol \"http\" not supported"), std::string::npos) << log.lines().front();
    // Exactly one request: nothing followed the redirect back to the server.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(DatabaseUpdate, LaunchGoesOnAfterTheTimeOutWhenTheServerNeverAnswers) {
    // With a 1 s limit and a server that accepts but never replies, the launch must still finish,
    // keep the bundled values and log one time-out line.
    Settings::shared().set("requestTimeout", 1);
    Response silent;
    silent.neverAnswer = true;
    server.setResponse(silent);
    auto db = launch();
    EXPECT_EQ(db->deviceString(), bundled);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines().front().starts_with("Error: Operation timed out")) << log.lines().front();
    // Back to the fixture's 20 s.
    Settings::shared().set("requestTimeout", 20);
}

} // namespace

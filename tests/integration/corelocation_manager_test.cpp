// The location manager against captured devices, a serial receiver on a pseudo-terminal and a gpsd server on
// loopback: locations and failures reach the delegate on the main thread, headings pass the filter, the compass
// stands in for a receiver without heading, and nothing arrives after stopping.
#include "corelocation/CLLocationManager.h"
#include "corelocation/LocationSource.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "foundation/NSThread.h"
#include "foundation/Settings.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <termios.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <future>
#include <limits>
#include <thread>

namespace {

// A listening socket on a free loopback port (address says which), or -1.
int loopbackListener(sockaddr_in& address) {
    // The zeroed address has port 0, so bind takes any free loopback port, and getsockname writes
    // the chosen port back into address, which is how callers learn it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Any failing step closes the socket that was opened and returns -1; a backlog of one suffices
    // for the single client each test connects.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) ::close(listener);
        return -1;
    }
    return listener;
}

// Seconds spinMainUntil waits before giving up.
constexpr double kPatience = 10.0;

// Runs the main run loop, where delegate calls are delivered, until done returns true or kPatience
// seconds pass; false means the time ran out.
bool spinMainUntil(const std::function<bool()>& done) { return NSRunLoop::mainRunLoop().runUntil(done, kPatience); }

// Keeps every delegate call in arrival order; offMain turns true on the first call made off the
// main thread and never turns back.
struct Recorder : CLLocationManagerDelegate {
    std::vector<CLLocation> locations;
    std::vector<CLHeading> headings;
    std::vector<NSError> failures;
    bool offMain = false;

    void locationManager_didUpdateLocations(CLLocationManager&, const std::vector<CLLocation>& list) override {
        offMain |= !NSThread::isMainThread();
        locations.insert(locations.end(), list.begin(), list.end());
    }
    void locationManager_didUpdateHeading(CLLocationManager&, const CLHeading& heading) override {
        offMain |= !NSThread::isMainThread();
        headings.push_back(heading);
    }
    void locationManager_didFailWithError(CLLocationManager&, const NSError& error) override {
        offMain |= !NSThread::isMainThread();
        failures.push_back(error);
    }
};

// Six decimals let coordinates be compared as strings, e.g. -37.7847880 gives "-37.784788",
// instead of by exact floating point equality.
std::string degrees(double value) { return NSString::stringWithFormat("%.6f", value); }

// A device with a flat accelerometer and a magnetometer whose field points as given (µT, device frame).
void writeCompassSensors(const testsupport::TempDir& tree, int fieldX, int fieldY, int fieldZ) {
    // The accelerometer reads 981 × 0.01 = 9.81 on z and zero on x and y, gravity straight down,
    // so the device lies flat; magnetometer raw values take the same 0.01 scale.
    const std::string accel = "sys/bus/iio/devices/iio:device0/", magn = "sys/bus/iio/devices/iio:device1/";
    tree.write(accel + "in_accel_x_raw", "0\n");
    tree.write(accel + "in_accel_y_raw", "0\n");
    tree.write(accel + "in_accel_z_raw", "981\n");
    tree.write(accel + "in_accel_scale", "0.01\n");
    tree.write(magn + "in_magn_x_raw", std::to_string(fieldX) + "\n");
    tree.write(magn + "in_magn_y_raw", std::to_string(fieldY) + "\n");
    tree.write(magn + "in_magn_z_raw", std::to_string(fieldZ) + "\n");
    tree.write(magn + "in_magn_scale", "0.01\n");
}

TEST(LocationManagerTest, CapturedLogIsReplayedAtItsOwnPace) {
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("rpi2-bmp180"));
    EXPECT_FALSE(CLLocationManager::headingAvailable()) << "no magnetometer and no heading in the log";
    Recorder recorder;
    CLLocationManager manager;
    manager.setDelegate(&recorder);
    manager.setDesiredAccuracy(kCLLocationAccuracyBest);
    manager.startUpdatingLocation();
    ASSERT_TRUE(spinMainUntil([&] { return !recorder.locations.empty(); }));
    EXPECT_EQ(degrees(recorder.locations[0].coordinate.latitude), "-37.784788");
    EXPECT_EQ(degrees(recorder.locations[0].coordinate.longitude), "175.314897");
    EXPECT_DOUBLE_EQ(recorder.locations[0].altitude, 59.9);
    EXPECT_DOUBLE_EQ(recorder.locations[0].horizontalAccuracy, 5.5);
    // One fix a second, as the receiver wrote them.
    NSRunLoop::mainRunLoop().runForInterval(0.5);
    EXPECT_EQ(recorder.locations.size(), 1u);
    ASSERT_TRUE(spinMainUntil([&] { return recorder.locations.size() >= 2; }));
    EXPECT_EQ(degrees(recorder.locations[1].coordinate.latitude), "-37.784792");
    manager.stopUpdatingLocation();
    const size_t seen = recorder.locations.size();
    // 1.2 seconds is longer than the one-second spacing, so another fix would have arrived had
    // stopping not ended delivery.
    NSRunLoop::mainRunLoop().runForInterval(1.2);
    EXPECT_EQ(recorder.locations.size(), seen) << "nothing after stopping";
    EXPECT_TRUE(recorder.failures.empty());
    EXPECT_FALSE(recorder.offMain);
}

TEST(LocationManagerTest, CapturedDeviceWithoutLogFails) {
    // This fixture has no receiver log, so starting updates must end in kCLErrorLocationUnknown
    // and no location.
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("adxl382-evalboard"));
    EXPECT_FALSE(CLLocationManager::headingAvailable()) << "an accelerometer alone is no compass";
    Recorder recorder;
    CLLocationManager manager;
    manager.setDelegate(&recorder);
    manager.startUpdatingLocation();
    ASSERT_TRUE(spinMainUntil([&] { return !recorder.failures.empty(); }));
    EXPECT_EQ(recorder.failures[0].domain, kCLErrorDomain);
    EXPECT_EQ(recorder.failures[0].code, kCLErrorLocationUnknown);
    EXPECT_TRUE(recorder.locations.empty());
}

TEST(LocationManagerTest, ReceiverHeadingPassesTheFilter) {
    testsupport::TempDir tree;
    tree.write("gps.nmea", "$GPHDT,10.0,T*04\n$GPHDT,12.0,T*06\n$GPHDT,14.9,T*09\n$GPHDT,15.0,T*01\n"
                           "$GPHDT,357.0,T*34\n$GPHDT,352.0,T*31\n");
    testsupport::ScopedDeviceRoot root(tree.path());
    EXPECT_TRUE(CLLocationManager::headingAvailable());
    Recorder recorder;
    CLLocationManager manager;
    manager.setDelegate(&recorder);
    manager.setHeadingFilter(5);
    manager.startUpdatingHeading();
    manager.startUpdatingLocation();
    // The extra 0.2 seconds lets any remaining heading arrive, so the exact list below also
    // catches a heading that should have been filtered out.
    ASSERT_TRUE(spinMainUntil([&] { return recorder.headings.size() >= 3; }));
    NSRunLoop::mainRunLoop().runForInterval(0.2);
    std::vector<double> seen;
    for (const auto& h : recorder.headings) seen.push_back(h.trueHeading);
    // 12 and 14.9 differ from 10 by less than 5 degrees; 352 is 5 degrees from 357 across north.
    EXPECT_EQ(seen, (std::vector<double>{10.0, 15.0, 357.0, 352.0}));
    manager.stopUpdatingHeading();
    manager.stopUpdatingLocation();
}

TEST(LocationManagerTest, CompassGivesMagneticHeadingOnly) {
    testsupport::TempDir tree;
    writeCompassSensors(tree, 0, 20, -40); // top edge to magnetic north
    testsupport::ScopedDeviceRoot root(tree.path());
    ASSERT_TRUE(CLLocationManager::headingAvailable());
    Recorder recorder;
    CLLocationManager manager;
    manager.setDelegate(&recorder);
    manager.setHeadingFilter(5);
    manager.startUpdatingHeading();
    ASSERT_TRUE(spinMainUntil([&] { return !recorder.headings.empty(); }));
    EXPECT_NEAR(recorder.headings[0].magneticHeading, 0, 0.01);
    EXPECT_LT(recorder.headings[0].trueHeading, 0) << "the compass knows no true north";
    NSRunLoop::mainRunLoop().runForInterval(0.3);
    // The sensor values are fixed files, so every reading gives the same heading and the filter
    // drops the repeats.
    EXPECT_EQ(recorder.headings.size(), 1u) << "a still device changes less than the filter";
    manager.stopUpdatingHeading();
}

// A receiver the user configured: the settings name it, the manager reads it.
class ConfiguredReceiver : public ::testing::Test {
protected:
    // Settings::shared() is process-wide, so the receiver settings are cleared and the speed put
    // back to 9600 before the next test runs.
    ~ConfiguredReceiver() override {
        Settings::shared().set("gpsDevice", "");
        Settings::shared().set("gpsdHost", "");
        Settings::shared().set("gpsBaudRate", 9600);
    }
    // A receiver on a pseudo-terminal with the given speed setting: it is read, and the terminal has that speed.
    void readFromSerialDevice(const nlohmann::json& baudRate, speed_t applied);
};

TEST_F(ConfiguredReceiver, SerialNmeaDevice) {
    // The configured speed is applied; one that is no speed at all (checked before it is converted) leaves 9600.
    struct Case {
        nlohmann::json baudRate;
        speed_t applied;
    } cases[] = {
        {4800, B4800},
        {1e300, B9600},
        {-1e300, B9600},
        {std::numeric_limits<double>::quiet_NaN(), B9600},
    };
    for (const auto& c : cases) {
        // Labels each case's failures with its JSON, e.g. "1e+300"; all cases run in one fixture
        // object and share its settings.
        SCOPED_TRACE(c.baudRate.dump());
        readFromSerialDevice(c.baudRate, c.applied);
    }
}

// openpty gives two ends: name is the device end, configured as gpsDevice and opened by the
// manager, while writes to the controller end arrive there as received bytes.
void ConfiguredReceiver::readFromSerialDevice(const nlohmann::json& baudRate, speed_t applied) {
    int controller = -1, device = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&controller, &device, name, nullptr, nullptr), 0);
    Settings::shared().set("gpsDevice", std::string(name));
    Settings::shared().set("gpsBaudRate", baudRate);
    Recorder recorder;
    CLLocationManager manager;
    manager.setDelegate(&recorder);
    manager.startUpdatingLocation();
    // Gives the manager time to open the device before any lines are written.
    NSRunLoop::mainRunLoop().runForInterval(0.2);
    // The "noise" line comes first, so the reader must skip a line that is no sentence and still
    // read the next.
    const std::string lines = "noise\r\n$GPRMC,080315.000,A,6503.0241,N,02528.3627,E,0.95,25.69,051209,,,A*50\r\n";
    ASSERT_EQ(::write(controller, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ASSERT_TRUE(spinMainUntil([&] { return !recorder.locations.empty(); }));
    // 6503.0241 N is 65 degrees plus 3.0241 / 60 minutes, which gives 65.050402; the speed is 0.95
    // knots in metres a second, about 0.4887.
    EXPECT_EQ(degrees(recorder.locations[0].coordinate.latitude), "65.050402");
    EXPECT_NEAR(recorder.locations[0].speed, 0.95 * 1852 / 3600, 1e-9);
    EXPECT_DOUBLE_EQ(recorder.locations[0].course, 25.69);
    termios settings{};
    // The terminal settings are read from the device end, where the manager applied its speed.
    ASSERT_EQ(::tcgetattr(device, &settings), 0);
    EXPECT_EQ(::cfgetispeed(&settings), applied);
    manager.stopUpdatingLocation();
    ::close(controller);
    ::close(device);
}

TEST_F(ConfiguredReceiver, GpsdServer) {
    sockaddr_in address{};
    const int listener = loopbackListener(address);
    ASSERT_GE(listener, 0);
    Settings::shared().set("gpsdHost", "127.0.0.1");
    Settings::shared().set("gpsdPort", static_cast<int>(ntohs(address.sin_port)));

    std::string request;
    // The fake gpsd accepts one client, keeps its first read as the request, and answers with a
    // VERSION object and one GGA sentence.
    std::thread server([&] {
        const int peer = ::accept(listener, nullptr, nullptr);
        char buffer[256];
        const ssize_t n = ::read(peer, buffer, sizeof buffer);
        if (n > 0) request.assign(buffer, static_cast<size_t>(n));
        const std::string answer =
            "{\"class\":\"VERSION\",\"release\":\"3.22\"}\n"
            "$GPGGA,202640.000,4404.1306,N,12118.8515,W,2,10,0.98,1127.7,M,-19.6,M,0000,0000*6C\n";
        [[maybe_unused]] auto sent = ::write(peer, answer.data(), answer.size());
        // Hold the connection until the client hangs up (it stops updating), or ten seconds at most.
        timeval patience{10, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        while (::read(peer, buffer, sizeof buffer) > 0) {
        }
        ::close(peer);
    });
    Recorder recorder;
    CLLocationManager manager;
    manager.setDelegate(&recorder);
    manager.startUpdatingLocation();
    ASSERT_TRUE(spinMainUntil([&] { return !recorder.locations.empty(); }));
    // Stopping comes before the join because the server thread returns only when the client hangs
    // up or its ten-second timeout passes.
    manager.stopUpdatingLocation();
    server.join();
    ::close(listener);
    // The request is checked only after the join, once the server thread has finished writing it.
    EXPECT_EQ(request, "?WATCH={\"enable\":true,\"nmea\":true}\n");
    // 4404.1306 N gives 44 + 4.1306 / 60 = 44.068843, and 12118.8515 W gives -(121 + 18.8515 / 60)
    // = -121.314192.
    EXPECT_EQ(degrees(recorder.locations[0].coordinate.latitude), "44.068843");
    EXPECT_EQ(degrees(recorder.locations[0].coordinate.longitude), "-121.314192");
}

// CPU time of the whole process across all threads, so a reader thread that kept polling would
// show up here.
double processSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Neither device ever yields a valid sentence; with a one-second longest silence the source must
// fail after at least 0.9 seconds, spending less than half that time on the CPU, and report no
// location.
TEST(NmeaSourceLimitsTest, EndlessNoiseFailsAfterTheSilenceWithoutSpinningACore) {
    corelocation::NmeaSourceLimits limits;
    limits.longestSilence = 1.0;
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        auto source = corelocation::makeSerialNmeaSource(device, 9600, limits);
        std::promise<std::string> failed;
        int locations = 0;
        corelocation::SourceEvents events;
        events.location = [&](const CLLocation&) { ++locations; };
        events.failure = [&](const NSError& error) { failed.set_value(error.localizedDescription()); };
        const double cpuBefore = processSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        source->start(std::move(events));
        auto reason = failed.get_future();
        ASSERT_EQ(reason.wait_for(std::chrono::seconds(5)), std::future_status::ready) << device;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        source->stop();
        EXPECT_THAT(reason.get(), ::testing::HasSubstr("no valid sentence")) << device;
        EXPECT_GE(wall, 0.9) << device;
        EXPECT_LT(processSeconds() - cpuBefore, 0.5 * wall) << device << ": the reader waits out noise";
        EXPECT_EQ(locations, 0) << device;
    }
}

TEST_F(ConfiguredReceiver, ADeviceOfEndlessZerosFailsTheManager) {
    Settings::shared().set("gpsDevice", "/dev/zero");
    Recorder recorder;
    CLLocationManager manager;
    manager.setDelegate(&recorder);
    manager.startUpdatingLocation();
    EXPECT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return !recorder.failures.empty(); }, 15.0));
    manager.stopUpdatingLocation();
    EXPECT_TRUE(recorder.locations.empty());
}

TEST(NmeaSourceLimitsTest, AFloodOfFixesIsPassedOnAtTheRequestedRate) {
    sockaddr_in address{};
    const int listener = loopbackListener(address);
    ASSERT_GE(listener, 0);

    // finished lets the server end its loop once the test is done; sent counts the pairs of lines
    // the socket accepted.
    std::atomic<bool> finished{false};
    std::atomic<int> sent{0};
    std::thread server([&] {
        const int peer = ::accept(listener, nullptr, nullptr);
        // A new second of fixes on every line, and a heading after each, as fast as the socket takes them.
        for (int i = 0; !finished && i < 200000; ++i) {
            // The counter becomes hours, minutes and seconds, so each line is a new second, e.g. i
            // = 3725 gives "010205.000".
            const int h = (i / 3600) % 24, m = (i / 60) % 60, sec = i % 60;
            auto body = NSString::stringWithFormat("GPRMC,%02d%02d%02d.000,A,3747.0873,S,17518.8938,E,0.69,181.39,"
                                                   "311214,,,A",
                                                   h, m, sec);
            // The checksum is the XOR of every character between "$" and "*", written as two hex
            // digits.
            unsigned char sum = 0;
            for (char c : body) sum ^= static_cast<unsigned char>(c);
            const std::string lines =
                "$" + body + "*" + NSString::stringWithFormat("%02X", sum) + "\n$GPHDT,274.07,T*03\n";
            // MSG_NOSIGNAL makes a send on a closed connection return an error instead of raising
            // SIGPIPE, and the loop then ends.
            if (::send(peer, lines.data(), lines.size(), MSG_NOSIGNAL) < 0) break;
            ++sent;
        }
        ::close(peer);
    });
    corelocation::NmeaSourceLimits limits;
    limits.locationInterval = 0.5;
    limits.headingInterval = 0.25;
    auto source = corelocation::makeGpsdSource("127.0.0.1", ntohs(address.sin_port), limits);
    std::atomic<int> locations{0}, headings{0};
    corelocation::SourceEvents events;
    events.location = [&](const CLLocation&) { ++locations; };
    events.heading = [&](double) { ++headings; };
    const auto started = std::chrono::steady_clock::now();
    source->start(std::move(events));
    // Over at least two intervals of each kind, while the server floods.
    EXPECT_TRUE(testsupport::waitUntil([&] { return locations.load() >= 3 && headings.load() >= 5; }));
    source->stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    finished = true;
    server.join();
    ::close(listener);
    EXPECT_GT(sent.load(), 100) << "the server flooded";
    EXPECT_GE(locations.load(), 1);
    // At most one fix per interval plus one at the start; e.g. after 2.3 seconds, 2.3 / 0.5 gives
    // 4 + 1 = 5 locations and 2.3 / 0.25 gives 9 + 1 = 10 headings.
    EXPECT_LE(locations.load(), static_cast<int>(seconds / limits.locationInterval) + 1);
    EXPECT_GE(headings.load(), 1);
    EXPECT_LE(headings.load(), static_cast<int>(seconds / limits.headingInterval) + 1);
}

} // namespace

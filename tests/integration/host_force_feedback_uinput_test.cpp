// The vibration test against the kernel itself: a uinput device that offers rumble stands in for the phone's
// vibrator, and a thread answers its effect uploads as a driver would. Skipped where the machine has no uinput (or
// no device nodes appear for it, as in containers without devtmpfs).
#include "HardwareTestModels.h"

#include "host/InputDevices.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr const char* kName = "tavrin-test-vibrator";

// The stand-in's side: answers uploads and erasures, and notes which effects were played.
class UinputVibrator {
public:
    bool create() {
        fd_ = ::open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        uinput_setup setup{};
        setup.id.bustype = BUS_VIRTUAL;
        std::strncpy(setup.name, kName, sizeof setup.name - 1);
        setup.ff_effects_max = 4;
        if (::ioctl(fd_, UI_SET_EVBIT, EV_FF) != 0 || ::ioctl(fd_, UI_SET_FFBIT, FF_RUMBLE) != 0 ||
            ::ioctl(fd_, UI_DEV_SETUP, &setup) != 0 || ::ioctl(fd_, UI_DEV_CREATE) != 0)
            return false;
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    ~UinputVibrator() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) {
            ::ioctl(fd_, UI_DEV_DESTROY);
            ::close(fd_);
        }
    }
    std::vector<std::string> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            input_event event{};
            if (::read(fd_, &event, sizeof event) != sizeof event) continue;
            std::lock_guard lock(mutex_);
            if (event.type == EV_UINPUT && event.code == UI_FF_UPLOAD) {
                uinput_ff_upload upload{};
                upload.request_id = static_cast<uint32_t>(event.value);
                ::ioctl(fd_, UI_BEGIN_FF_UPLOAD, &upload);
                log_.push_back("upload " + std::string(upload.effect.type == FF_RUMBLE ? "rumble " : "other ") +
                               std::to_string(upload.effect.replay.length) + " ms");
                upload.retval = 0;
                ::ioctl(fd_, UI_END_FF_UPLOAD, &upload);
            } else if (event.type == EV_UINPUT && event.code == UI_FF_ERASE) {
                uinput_ff_erase erase{};
                erase.request_id = static_cast<uint32_t>(event.value);
                ::ioctl(fd_, UI_BEGIN_FF_ERASE, &erase);
                log_.push_back("erase");
                erase.retval = 0;
                ::ioctl(fd_, UI_END_FF_ERASE, &erase);
            } else if (event.type == EV_FF && event.value == 1) {
                log_.push_back("play");
            }
        }
    }
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> log_;
};

} // namespace

TEST(ForceFeedbackUinputTest, VibrationRunUploadsPlaysAndErasesARumble) {
    if (::access("/dev/uinput", R_OK | W_OK) != 0) GTEST_SKIP() << "this machine offers no uinput";
    UinputVibrator vibrator;
    if (!vibrator.create()) GTEST_SKIP() << "uinput refused the stand-in device: " << std::strerror(errno);

    // The device as the tests read it: from sysfs, with its event node under /dev/input.
    std::vector<host::InputDevice> found;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (found.empty() && std::chrono::steady_clock::now() < deadline) {
        for (const auto& device : host::listInputDevices()) {
            if (device.name == kName && device.eventNode &&
                ::access(("/dev/input/" + *device.eventNode).c_str(), W_OK) == 0)
                found.push_back(device);
        }
        if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (found.empty()) GTEST_SKIP() << "no device node appeared for the stand-in";
    ASSERT_NE(host::findVibrator(found), nullptr) << "its capabilities/ff names rumble";

    HardwareTestVerdict verdict{HardwareTestOutcome::skipped, ""};
    {
        VibrationRun run(found);
        EXPECT_TRUE(run.playing());
        verdict = run.verdict(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(verdict.outcome, HardwareTestOutcome::passed) << verdict.detail;
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (vibrator.log().size() < 3 && std::chrono::steady_clock::now() < settle)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(vibrator.log(), (std::vector<std::string>{"upload rumble 500 ms", "play", "erase"}));
}

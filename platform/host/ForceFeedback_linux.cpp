// Force feedback on an evdev node: EVIOCSFF uploads, an EV_FF event written to the node plays, EVIOCRMFF erases.
// The node is opened for writing only; no input event is ever read from it.
#include "ForceFeedback.h"

#include "DeviceRoot.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace host {

namespace {

// Holds the node's write-only descriptor for its whole life; rumble_ is decided once by openEvdev
// and picks the effect type for every upload.
class EvdevForceFeedback : public ForceFeedbackChannel {
public:
    explicit EvdevForceFeedback(UniqueFd fd, bool rumble) : fd_(std::move(fd)), rumble_(rumble) {}

    std::optional<int> upload(const RumbleEffect& effect, std::string& error) override {
        ff_effect ff{};
        // An id of -1 asks the kernel for a new effect slot; on success the kernel writes the slot
        // it gave back into ff.id, which is what upload returns.
        ff.id = -1;
        // The length is in milliseconds and is a 16-bit field, so the longest effect is 65535 ms.
        ff.replay.length = effect.durationMs;
        if (rumble_) {
            ff.type = FF_RUMBLE;
            ff.u.rumble.strong_magnitude = effect.strongMagnitude;
            ff.u.rumble.weak_magnitude = effect.weakMagnitude;
        } else {
            ff.type = FF_PERIODIC;
            ff.u.periodic.waveform = FF_SINE;
            // The periodic period is in milliseconds, so 10 gives a 100 Hz sine.
            ff.u.periodic.period = 10;
            // The periodic magnitude is signed 16-bit, so the 0 to 0xffff strength is halved to
            // fit: the default 0xc000 becomes 0x6000.
            ff.u.periodic.magnitude = static_cast<int16_t>(effect.strongMagnitude / 2);
        }
        if (::ioctl(fd_.get(), EVIOCSFF, &ff) != 0) {
            error = std::string("the vibrator refused the effect: ") + std::strerror(errno);
            return std::nullopt;
        }
        return ff.id;
    }

    bool play(int effectId, std::string& error) override {
        input_event event{};
        event.type = EV_FF;
        // For EV_FF the event code carries the effect id and the value is how many times to play
        // it, so 1 plays it once.
        event.code = static_cast<uint16_t>(effectId);
        event.value = 1;
        if (::write(fd_.get(), &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
            error = std::string("the vibrator did not start: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    // Erasing reports nothing: a failed EVIOCRMFF is ignored.
    void erase(int effectId) override { ::ioctl(fd_.get(), EVIOCRMFF, effectId); }

private:
    UniqueFd fd_;
    bool rumble_;
};

std::unique_ptr<ForceFeedbackChannel> openEvdev(const std::filesystem::path& node, std::string& error) {
    UniqueFd fd = openDeviceFile(node, O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (!fd) {
        // Named as on the device, whatever the device root.
        error = "cannot open /dev/input/" + node.filename().string() + ": " + std::strerror(errno);
        return nullptr;
    }
    // Rumble where the device has it; periodic effects otherwise.
    unsigned long features[(FF_MAX + 8 * sizeof(long)) / (8 * sizeof(long))] = {};
    // If the feature query fails, rumble is assumed and a refusal surfaces later at upload.
    bool rumble = true;
    if (::ioctl(fd.get(), EVIOCGBIT(EV_FF, sizeof features), features) >= 0)
        rumble = (features[FF_RUMBLE / (8 * sizeof(long))] >> (FF_RUMBLE % (8 * sizeof(long)))) & 1u;
    return std::make_unique<EvdevForceFeedback>(std::move(fd), rumble);
}

std::mutex& openerMutex() {
    static std::mutex mutex;
    return mutex;
}

ForceFeedbackOpener& replacedOpener() {
    static ForceFeedbackOpener opener;
    return opener;
}

} // namespace

std::unique_ptr<ForceFeedbackChannel> openForceFeedback(const std::filesystem::path& node, std::string& error) {
    // The opener is copied under the lock and called after it is released, so a slow open does not
    // block setForceFeedbackOpener, and a replacement made meanwhile does not affect an open
    // already under way.
    ForceFeedbackOpener opener;
    {
        std::lock_guard lock(openerMutex());
        opener = replacedOpener();
    }
    return opener ? opener(node, error) : openEvdev(node, error);
}

void setForceFeedbackOpener(ForceFeedbackOpener opener) {
    std::lock_guard lock(openerMutex());
    replacedOpener() = std::move(opener);
}

} // namespace host

// A tone played on the default audio output while the default input records it: the speaker and microphone test.
// The windowed module brings it (Qt Multimedia, which on Debian speaks the PulseAudio API that PipeWire also
// serves); the command-line modes never play sound. Measuring what came back is the caller's business.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Mono samples from -1 to 1.
struct AVAudioRecording {
    std::vector<float> samples;
    double sampleRate = 0;
};

class AVAudioToneLoopback {
public:
    // Whether the desktop offers an output and an input device at all.
    static bool hasOutput();
    static bool hasInput();

    // Nothing and the reason when the tone could not be played or nothing recorded.
    using Completion = std::function<void(std::optional<AVAudioRecording> recording, const std::string& error)>;
    // Plays a sine of frequency hertz for seconds while recording a little longer; the completion runs once, on
    // the main thread. Dropping the object stops both and the completion never runs.
    static std::unique_ptr<AVAudioToneLoopback> start(double frequency, double seconds, Completion completion);
    virtual ~AVAudioToneLoopback() = default;
};

// The tone and its recording on Qt Multimedia: a QAudioSink plays a generated sine from memory while a
// QAudioSource records in pull mode; a timer ends both and hands the recording over as mono floats.
#include "avfoundation/AVAudioToneLoopback.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// The recording goes on this long after the tone, for the way from the speaker to the microphone.
constexpr int kTailMilliseconds = 400;

// Asks for 48 kHz, one channel, 16-bit. If the device refuses that, it falls back to the device's
// preferred format, which may differ in rate, channel count or sample type; the conversions below
// handle four sample types.
QAudioFormat toneFormat(const QAudioDevice& device) {
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return device.isFormatSupported(format) ? format : device.preferredFormat();
}

// Scales one sample to roughly -1..1: UInt8 is centred on 128, and the signed types are divided by
// 2^15 or 2^31 (Int16 16384 gives 0.5). Any other sample type reads as 0.
float sampleAt(const char* frame, QAudioFormat::SampleFormat sampleFormat) {
    switch (sampleFormat) {
    case QAudioFormat::UInt8: return (static_cast<unsigned char>(*frame) - 128) / 128.0f;
    case QAudioFormat::Int16: {
        int16_t v;
        std::memcpy(&v, frame, sizeof v);
        return v / 32768.0f;
    }
    case QAudioFormat::Int32: {
        int32_t v;
        std::memcpy(&v, frame, sizeof v);
        return static_cast<float>(v / 2147483648.0);
    }
    case QAudioFormat::Float: {
        float v;
        std::memcpy(&v, frame, sizeof v);
        return v;
    }
    default: return 0;
    }
}

// The first channel of each frame.
std::vector<float> monoSamples(const QByteArray& bytes, const QAudioFormat& format) {
    // Steps through whole frames and reads the first sample of each; a trailing partial frame is
    // ignored. Stereo Int16 uses 4-byte frames, so 10 bytes give 2 samples.
    std::vector<float> samples;
    const int frameBytes = format.bytesPerFrame();
    if (frameBytes <= 0) return samples;
    samples.reserve(static_cast<size_t>(bytes.size() / frameBytes));
    for (qsizetype at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
        samples.push_back(sampleAt(bytes.constData() + at, format.sampleFormat()));
    return samples;
}

// The frame count is truncated: 1.5 s at 48000 Hz gives 72000 frames. Every channel of a frame
// gets the same value, at half of full scale.
QByteArray sineBytes(const QAudioFormat& format, double frequency, double seconds) {
    const int rate = format.sampleRate();
    const auto frames = static_cast<qsizetype>(seconds * rate);
    const int channels = format.channelCount();
    const int sampleBytes = format.bytesPerSample();
    QByteArray bytes(frames * format.bytesPerFrame(), '\0');
    const double fade = 0.02 * rate; // 20 ms in and out, so the speaker does not click
    for (qsizetype i = 0; i < frames; ++i) {
        // The gain ramps up over the first fade frames and down over the last ones. At 48000 Hz
        // the fade is 960 frames, so frame 480 plays at gain 0.5.
        const double gain = std::min({1.0, i / fade, (frames - 1 - i) / fade});
        const double value = 0.5 * gain * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c) {
            char* out = bytes.data() + (i * channels + c) * sampleBytes;
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8: *out = static_cast<char>(128 + std::lround(value * 127)); break;
            case QAudioFormat::Int16: {
                const auto v = static_cast<int16_t>(std::lround(value * 32767));
                std::memcpy(out, &v, sizeof v);
                break;
            }
            case QAudioFormat::Int32: {
                const auto v = static_cast<int32_t>(std::lround(value * 2147483647.0));
                std::memcpy(out, &v, sizeof v);
                break;
            }
            case QAudioFormat::Float: {
                const auto v = static_cast<float>(value);
                std::memcpy(out, &v, sizeof v);
                break;
            }
            default: break;
            }
        }
    }
    return bytes;
}

class ToneLoopback : public AVAudioToneLoopback {
public:
    // Recording starts before playback so the start of the tone is captured. A 2 s tone arms the
    // timer for 2400 ms, after which finish collects the rest and reports.
    ToneLoopback(double frequency, double seconds, Completion completion) : completion_(std::move(completion)) {
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        const QAudioDevice input = QMediaDevices::defaultAudioInput();
        const QAudioFormat outputFormat = toneFormat(output);
        inputFormat_ = toneFormat(input);
        tone_.setData(sineBytes(outputFormat, frequency, seconds));
        tone_.open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(output, outputFormat);
        source_ = std::make_unique<QAudioSource>(input, inputFormat_);
        recorded_ = source_->start();
        if (recorded_) {
            // Using timer_ as the context object drops this connection when timer_ is destroyed.
            QObject::connect(recorded_, &QIODevice::readyRead, &timer_, [this] { recording_ += recorded_->readAll(); });
        }
        sink_->start(&tone_);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { finish(); });
        timer_.start(static_cast<int>(seconds * 1000) + kTailMilliseconds);
    }

    // The timer is stopped first so finish cannot run during teardown. If this object is destroyed
    // before the timer fires, the completion is never called.
    ~ToneLoopback() override {
        timer_.stop();
        if (sink_) sink_->stop();
        if (source_) source_->stop();
    }

private:
    void finish() {
        if (recorded_) recording_ += recorded_->readAll();
        // An underrun counts as played, because the sink reports it once it has drained the whole
        // tone buffer.
        const bool played = sink_->error() == QAudio::NoError || sink_->error() == QAudio::UnderrunError;
        const bool heard = source_->error() == QAudio::NoError && recorded_;
        sink_->stop();
        source_->stop();
        // The completion is moved out and cleared before it is called, so it can run at most once.
        auto completion = std::move(completion_);
        completion_ = nullptr;
        if (!completion) return;
        if (!played) return completion(std::nullopt, "the tone could not be played");
        if (!heard) return completion(std::nullopt, "the microphone could not be opened");
        completion(AVAudioRecording{monoSamples(recording_, inputFormat_), double(inputFormat_.sampleRate())}, {});
    }

    Completion completion_;
    QBuffer tone_;
    QByteArray recording_;
    QAudioFormat inputFormat_;
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* recorded_ = nullptr; // owned by source_
    QTimer timer_;
};

} // namespace

bool AVAudioToneLoopback::hasOutput() { return !QMediaDevices::defaultAudioOutput().isNull(); }
bool AVAudioToneLoopback::hasInput() { return !QMediaDevices::defaultAudioInput().isNull(); }

std::unique_ptr<AVAudioToneLoopback> AVAudioToneLoopback::start(double frequency, double seconds,
                                                                Completion completion) {
    return std::make_unique<ToneLoopback>(frequency, seconds, std::move(completion));
}

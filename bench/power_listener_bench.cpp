// The power-source listener's costs: every object made through the recording allocator pays one insertion into the
// record and one removal when it goes (logarithmic), and a scan that finds nothing walks every recorded block once.
#include "UIDeviceThread.h"

#include "corefoundation/CFAllocator.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "uikit/UIDevice.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Makes this thread allocate through the listener's recording allocator, as the listener thread does.
UIDeviceThread& recordingOnThisThread() {
    auto& listener = UIDeviceThread::sharedUIDevice();
    while (!listener.recordingAllocator()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CFAllocatorSetDefault(listener.recordingAllocator());
    return listener;
}

void BM_ObjectThroughRecordingAllocator(benchmark::State& state) {
    recordingOnThisThread();
    std::vector<CFNumberRef> alive;
    const long long value = 4200;
    for (long i = 0; i < state.range(0); ++i) alive.push_back(CFNumberCreate(kCFAllocatorDefault, kCFNumberLongLongType, &value));
    for (auto _ : state) CFRelease(CFNumberCreate(kCFAllocatorDefault, kCFNumberLongLongType, &value));
    for (auto n : alive) CFRelease(n);
    CFAllocatorSetDefault(kCFAllocatorSystemDefault);
}
BENCHMARK(BM_ObjectThroughRecordingAllocator)->Arg(0)->Arg(1024);

void BM_ObjectThroughSystemAllocator(benchmark::State& state) {
    const long long value = 4200;
    for (auto _ : state) CFRelease(CFNumberCreate(kCFAllocatorSystemDefault, kCFNumberLongLongType, &value));
}
BENCHMARK(BM_ObjectThroughSystemAllocator);

void BM_ScanWithoutMatch(benchmark::State& state) {
    auto& listener = recordingOnThisThread();
    std::vector<CFTypeRef> alive;
    for (long i = 0; i < state.range(0); ++i) {
        CFMutableDictionaryRef d = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                             &kCFTypeDictionaryValueCallBacks);
        CFDictionarySetValue(d, CFSTR("IOClass"), CFSTR("AppleSmartBattery"));
        alive.push_back(d);
    }
    NSKeyValueChange change;
    change.newValue = 1L;
    for (auto _ : state) {
        listener.observeValueForKeyPath_ofObject_change_context("batteryLevel", nullptr, change, nullptr);
    }
    state.SetComplexityN(state.range(0));
    for (auto o : alive) CFRelease(o);
    CFAllocatorSetDefault(kCFAllocatorSystemDefault);
}
BENCHMARK(BM_ScanWithoutMatch)->Arg(64)->Arg(1024)->Complexity();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::_Exit(0); // the listener thread lives for the whole process
}

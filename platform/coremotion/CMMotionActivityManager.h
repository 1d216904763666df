// The motion coprocessor's activity guess. Linux has no such coprocessor and no other source of activities, so
// activity is never available and starting updates delivers nothing.
#pragma once

#include "foundation/NSError.h"

#include <functional>
#include <memory>

class NSOperationQueue;

enum CMMotionActivityConfidence : int {
    CMMotionActivityConfidenceLow = 0,
    CMMotionActivityConfidenceMedium = 1,
    CMMotionActivityConfidenceHigh = 2,
};

struct CMMotionActivity {
    bool stationary = false, walking = false, running = false, automotive = false, cycling = false, unknown = false;
    int confidence = CMMotionActivityConfidenceLow;
    double startDate = 0;
};

using CMMotionActivityHandler = std::function<void(const CMMotionActivity* activity)>;

class CMMotionActivityManager {
public:
    static bool isActivityAvailable();
    void startActivityUpdatesToQueue_withHandler(std::shared_ptr<NSOperationQueue> queue,
                                                 CMMotionActivityHandler handler);
    void stopActivityUpdates();
};

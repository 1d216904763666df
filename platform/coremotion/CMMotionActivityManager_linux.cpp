// Activity on Linux: no coprocessor and no other source, so there is nothing to deliver.
#include "CMMotionActivityManager.h"

#include "SensorTrace.h"

bool CMMotionActivityManager::isActivityAvailable() { return false; }

void CMMotionActivityManager::startActivityUpdatesToQueue_withHandler(std::shared_ptr<NSOperationQueue>,
                                                                      CMMotionActivityHandler) {
    sensortrace::record("startActivityUpdates");
}

void CMMotionActivityManager::stopActivityUpdates() { sensortrace::record("stopActivityUpdates"); }

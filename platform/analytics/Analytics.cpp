// Starting the reporter only records that it was started; there is nothing to send and nowhere to send it.
#include "Analytics.h"

#include <atomic>

namespace {
std::atomic<bool> startedFlag{false};
}

void Analytics::start() { startedFlag.store(true); }

bool Analytics::started() { return startedFlag.load(); }

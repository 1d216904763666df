// Interrupts held with the signal mask and taken with sigtimedwait: no handler runs, so nothing async-signal-unsafe
// can happen, and a signal that comes between two waits is kept until the next.
#include "InterruptWait.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cmath>
#include <ctime>

namespace host {
namespace {

sigset_t interruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

sigset_t previousMask;

} // namespace

InterruptWait::InterruptWait() {
    const sigset_t set = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, &previousMask);
}

InterruptWait::~InterruptWait() { pthread_sigmask(SIG_SETMASK, &previousMask, nullptr); }

bool InterruptWait::waitFor(double seconds) {
    const sigset_t set = interruptSignals();
    if (!(seconds > 0)) seconds = 0;
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(std::floor(seconds));
    timeout.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    while (true) {
        const int signal = sigtimedwait(&set, nullptr, &timeout);
        if (signal > 0) return true;
        if (errno == EINTR) continue; // another signal's handler ran: the wait goes on (time spent is not kept)
        return false;                 // EAGAIN: the time is up
    }
}

} // namespace host

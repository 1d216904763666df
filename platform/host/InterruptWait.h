// Waiting that an interrupt (Ctrl-C's SIGINT, or SIGTERM) ends cleanly: while an InterruptWait lives, those signals
// are held for the process instead of ending it, and waitFor() takes one when it comes, so that a command that runs
// until interrupted can finish its output and say its summary.
#pragma once

namespace host {

class InterruptWait {
public:
    // Holds the signals for the calling thread (and the threads it starts); make it before starting any.
    InterruptWait();
    // Releases them; one that came meanwhile and was not taken acts as it would have.
    ~InterruptWait();
    InterruptWait(const InterruptWait&) = delete;
    InterruptWait& operator=(const InterruptWait&) = delete;

    // Waits up to seconds (0: only looks); true when an interrupt came.
    bool waitFor(double seconds);
};

} // namespace host

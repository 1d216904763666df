// The mail composer's windowed half. Sending is not part of this build yet: no mail account is known.
#include "messageui/MFMailComposeViewController.h"

#include <atomic>

namespace {
// -1: the device's own answer; 0 or 1: the answer set.
std::atomic<int> answerSet{-1};
} // namespace

void MFMailComposeViewController::setCanSendMailAnswer(std::optional<bool> answer) {
    answerSet.store(answer ? (*answer ? 1 : 0) : -1);
}

bool MFMailComposeViewController::canSendMail() {
    const int set = answerSet.load();
    if (set >= 0) return set == 1;
    return false;
}

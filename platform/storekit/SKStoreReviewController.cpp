// Review requests go to the handler the windowed application installs; without one they do nothing.
#include "SKStoreReviewController.h"

#include <mutex>

namespace {

std::mutex handlerMutex;
SKStoreReviewController::Handler& currentHandler() {
    static SKStoreReviewController::Handler handler;
    return handler;
}

} // namespace

void SKStoreReviewController::requestReview() {
    Handler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = currentHandler();
    }
    if (handler) handler();
}

SKStoreReviewController::Handler SKStoreReviewController::setRequestHandler(Handler handler) {
    std::lock_guard lock(handlerMutex);
    auto previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

// The request to rate the application. This platform has no store prompt of its own: the windowed application
// answers a request with a small bar that offers the software centre, at most once per build; whether anything
// shows is up to that handler, as it is up to the store on a phone.
#pragma once

#include <functional>

class SKStoreReviewController {
public:
    static void requestReview();
    // What a request does (the windowed application's bar; tests count). Returns the handler it replaces.
    using Handler = std::function<void()>;
    static Handler setRequestHandler(Handler handler);
};

// Qt warnings as test failures. Known warnings are named one by one, with the code they come from; a warning that
// is not named fails the test during which it came.
#include "QtWarnings.h"

#include "TestSupport.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {
namespace {

// Warnings of code that is not this project's, which the tests cannot avoid.
constexpr std::string_view kKnownWarnings[] = {
    // Qt's offscreen platform, which the tests draw on, has no window manager: it cannot pass a window's size
    // limits on, raise a window, or grab the keyboard for a menu.
    "This plugin does not support propagateSizeHints()",
    "This plugin does not support raise()",
    "This plugin does not support grabbing the keyboard",
    // The web engine's own code, started by the report screen's web view, finds no OpenGL on the offscreen
    // platform and draws in software.
    "WebEngineContext used before QtWebEngineCore::initialize() or OpenGL context creation failed.",
    "No suitable graphics backend found",
};

std::mutex expectedMutex;
std::vector<ExpectedQtWarning*>& expectations() {
    static std::vector<ExpectedQtWarning*> list;
    return list;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::string text = message.toStdString();
    const std::string category = context.category && std::string_view(context.category) != "default"
                                     ? std::string(context.category) + ": "
                                     : std::string();
    std::fprintf(stderr, "%s%s\n", category.c_str(), text.c_str());
    std::fflush(stderr);
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (qtWarningIsAllowed(text)) return;
    ADD_FAILURE() << "Qt " << (type == QtWarningMsg ? "warning" : "critical message") << ": " << category << text;
    if (type == QtFatalMsg) std::abort();
}

} // namespace

bool qtWarningIsAllowed(std::string_view message) {
    for (const auto known : kKnownWarnings)
        if (message.find(known) != std::string_view::npos) return true;
    std::lock_guard lock(expectedMutex);
    for (auto* expected : expectations()) {
        if (message.find(expected->text_) != std::string_view::npos) {
            ++expected->seen_;
            return true;
        }
    }
    return false;
}

ExpectedQtWarning::ExpectedQtWarning(std::string text) : text_(std::move(text)) {
    std::lock_guard lock(expectedMutex);
    expectations().push_back(this);
}

ExpectedQtWarning::~ExpectedQtWarning() {
    std::lock_guard lock(expectedMutex);
    auto& list = expectations();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void failTestsOnQtWarnings() { qInstallMessageHandler(handleMessage); }

} // namespace testsupport

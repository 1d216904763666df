// Command-line handling. Until the report modes land, tavrin runs the launch sequence headless and prints the
// bundle's version texts and the settings in force.
#include "CommandLine.h"

#include "AppDelegate.h"

#include "foundation/NSBundle.h"
#include "foundation/Settings.h"
#include "host/DeviceRoot.h"
#include "uikit/UIApplication.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int tavrinMain(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--device-root") == 0 && i + 1 < argc) {
            if (!host::setDeviceRoot(argv[++i])) {
                std::fprintf(stderr, "tavrin: device root %s is not a directory\n", argv[i]);
                return 2;
            }
        }
    }
    AppDelegate delegate;
    int status = UIApplicationMain(argc, argv, delegate, UIApplicationKind::Headless, [](UIApplication& app) {
        auto& bundle = NSBundle::mainBundle();
        std::printf("Tavrin %s (%s)\n", bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("?").c_str(),
                    bundle.objectForInfoDictionaryKey("CFBundleVersion").value_or("?").c_str());
        std::printf("update host: %s\n", Settings::shared().text("updateHost").c_str());
        app.terminateWithStatus(0);
    });
    std::fflush(nullptr);
    _exit(status); // threads started at launch live until the process ends
}

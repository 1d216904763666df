// The user-defaults file: any bytes as UserDefaults.json, read as launch reads it and then updated by the launch
// counter, which writes a sound file back.
#include "FuzzSupport.h"

#include "AppDelegate.h"
#include "foundation/NSUserDefaults.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = fuzzsupport::scratch() / "config" / "tavrin" / "UserDefaults.json";
    fuzzsupport::writeFile(file, fuzzsupport::text(data, size));
    NSUserDefaults defaults(file);
    (void)defaults.integerForKey("launchCount");
    (void)defaults.stringForKey("buildNo");
    AppDelegate::Options options;
    options.defaults = &defaults;
    AppDelegate(options).updateLaunchCounter();
    const auto count = defaults.integerForKey("launchCount");
    if (count < 0) __builtin_trap(); // the counter never goes below 0, whatever the file held
    return 0;
}

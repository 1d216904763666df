// The user's settings file: any bytes as $XDG_CONFIG_HOME/tavrin/Settings.json laid over the maker's settings.
#include "FuzzSupport.h"

#include "foundation/Settings.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::writeFile(fuzzsupport::scratch() / "config" / "tavrin" / "Settings.json", fuzzsupport::text(data, size));
    auto& settings = Settings::shared();
    settings.reload();
    for (const char* key : {"updateHost", "webSite", "forumSite", "downloadsPage", "reportEmail", "copyright"})
        (void)settings.text(key);
    (void)settings.number("requestTimeout", 30);
    return 0;
}

// The windowed module: everything that needs Qt's GUI libraries. The program loads it only for the windowed
// application (UIKitGui.h); the module takes the core's symbols from the program.
#include "UIKitPrivate.h"

extern "C" __attribute__((visibility("default"))) const UIKitGuiModule* tavrinGuiModule() {
    return &uikitgui::moduleTable();
}

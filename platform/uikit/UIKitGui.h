// The windowed part of the application lives in a module of its own (libtavrin-gui.so), so that the command-line
// modes never load Qt's GUI libraries, their display, font and graphics stacks. The module is loaded on demand,
// from beside the executable or from the library folder it is installed in, never from a path taken from the
// environment.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QCoreApplication;
struct UIScreenFacts;

struct UIKitGuiModule {
    // Creates the widget application object. argc must outlive it.
    QCoreApplication* (*createApplication)(int& argc, char** argv);
    // Width of the primary screen in device-independent pixels; false without a GUI application or a screen.
    bool (*primaryScreenWidth)(double* width);
    // Loads the layout resource "Main", shows its initial controller in the application window and returns true;
    // false, with the reason in error, when no window could be made. Needs the application from createApplication
    // and a finished launch.
    bool (*showMainWindow)(std::string* error);
    // Shows a message with one action in the bar at the top of the key window; false without a key window.
    bool (*showInformationBar)(const std::string& message, const std::string& actionTitle,
                               std::function<void()> action);
    // The facts of the screen the key window is on; false without a GUI application or a screen.
    bool (*keyWindowScreenFacts)(UIScreenFacts* facts);
};

// Loads the module on first use. Nothing, with the loader's reason in error (when given), if it cannot be loaded.
const UIKitGuiModule* UIKitGuiModuleLoad(std::string* error = nullptr);

// The module if it has been loaded already (or linked in directly); never loads it.
const UIKitGuiModule* UIKitGuiModuleIfLoaded();

// Programs that link the windowed code directly instead of loading the module (the GUI tests, the render tool)
// hand its table over here once, so that the core asks it what it would ask the module.
void UIKitGuiModuleUseLinked(const UIKitGuiModule* module);

// The file name of the module.
inline constexpr const char* UIKitGuiModuleFileName = "libtavrin-gui.so";

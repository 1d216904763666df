// A loaded layout resource: makes controllers of its scenes, with their children, prototypes and segues.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "UIStoryboardLayout.h"
#include "UIViewController.h"

class UIStoryboard : public std::enable_shared_from_this<UIStoryboard> {
public:
    // The layout <name>.storyboard of the main bundle. When it is missing or broken, the reason goes to standard
    // error and the layout built into the program is used instead, so that the window still opens.
    static std::shared_ptr<UIStoryboard> storyboardWithName(std::string_view name);
    // A layout from text (tests); nothing, with the reason on standard error, when it is broken.
    static std::shared_ptr<UIStoryboard> storyboardWithDocument(UIStoryboardDocument document, std::string name);

    std::shared_ptr<UIViewController> instantiateInitialViewController();
    // Nothing when there is no such scene or its class is not known (one line on standard error each).
    std::shared_ptr<UIViewController> instantiateViewControllerWithIdentifier(std::string_view identifier);

    const UIStoryboardDocument& document() const { return document_; }
    const std::string& name() const { return name_; }

    UIStoryboard(UIStoryboardDocument document, std::string name);

private:
    UIStoryboardDocument document_;
    std::string name_;
};

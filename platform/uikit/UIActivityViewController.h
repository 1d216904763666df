// The share sheet: one button per activity that its presenter hands it, a line that says why an activity failed,
// and Cancel. The sheet knows no activity of its own: what copying, saving, mailing or opening a document means is
// the business of the activities (UIActivity) made by the screen that shares. Items are texts: the document is the
// one that holds HTML markup, the first other text its title.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NSError.h"
#include "uikit/UIViewController.h"

class UIActivityViewController;

// One thing the sheet offers. An action runs and ends with UIActivityViewController::activityDidFinish; a choice
// (isChoice) is a switch shown above the actions, turned by performing it, and ends nothing.
class UIActivity {
public:
    virtual ~UIActivity() = default;
    virtual std::string activityType() const = 0;
    virtual std::string activityTitle() const = 0;
    // Whether the sheet offers it for these items now.
    virtual bool canPerformWithActivityItems(const std::vector<std::string>&) const { return true; }
    virtual void performActivity(UIActivityViewController& sheet) = 0;

    virtual bool isChoice() const { return false; }
    virtual bool isChosen() const { return false; }
};

// Where a popover points: set on the sheet's popover controller before it is presented (pad idiom only).
class UIPopoverPresentationController {
public:
    UIView* sourceView = nullptr;
};

class UIActivityViewController : public UIViewController {
public:
    // The activities are offered in the order given.
    UIActivityViewController(std::vector<std::string> activityItems,
                             std::vector<std::shared_ptr<UIActivity>> applicationActivities = {});
    ~UIActivityViewController() override;

    const std::vector<std::string>& activityItems() const { return items_; }
    // A choice changes what is shared (the redacted document for the plain one, say).
    void setActivityItems(std::vector<std::string> items) { items_ = std::move(items); }
    // Present at the pad idiom, where the sheet is a popover at its source view; nothing at the phone idiom.
    UIPopoverPresentationController* popoverPresentationController();

    // Told after an activity ended: its type, whether it completed, and why not when it failed.
    using CompletionWithItemsHandler =
        std::function<void(const std::string& activityType, bool completed, const NSError* activityError)>;
    void setCompletionWithItemsHandler(CompletionWithItemsHandler handler) { completion_ = std::move(handler); }

    // The actions offered now (choices are not among them), and the choices.
    std::vector<std::string> activityTypes() const;
    std::vector<std::string> choiceTypes() const;
    // Runs an activity (action or choice) as its button does.
    void performActivity(std::string_view activityType);

    // For the activities: an action ends here. A completed one closes the sheet; a failed one leaves it open with
    // the reason; one the user cancelled (neither completed nor an error) leaves it open too.
    void activityDidFinish(const UIActivity& activity, bool completed, const std::optional<NSError>& error);
    // For the activities: asks where to save (a file dialog titled title, showing files of the kind named, such as
    // "PDF documents", with extension, such as ".pdf"); chosen gets the file, or nothing when the user cancelled.
    void chooseSaveLocation(const std::string& title, const std::string& fileKind,
                            const std::filesystem::path& suggested, const std::string& extension,
                            std::function<void(const std::optional<std::filesystem::path>&)> chosen);

    // Where to save: the user's choice in a file dialog; tests answer in its place. Nothing means cancelled.
    using SaveLocationChooser =
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path& suggested)>;
    static void setSaveLocationChooserForTesting(SaveLocationChooser chooser);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    std::string documentTitle() const; // the document's title ("iOS Report")
    std::string document() const;      // the markup

private:
    std::shared_ptr<UIActivity> activity(std::string_view type) const;

    std::vector<std::string> items_;
    std::vector<std::shared_ptr<UIActivity>> activities_;
    std::unique_ptr<UIPopoverPresentationController> popover_;
    CompletionWithItemsHandler completion_;
};

// The share sheet. The desktop has no system-wide one, so this sheet offers what desktop users do with a document:
// copy it (as HTML and as plain text), save it as HTML or as PDF, open it in the web browser, and mail it (only
// when mail can be sent). Items are texts: the document is the one that holds HTML markup, the first other text
// its title.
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

class WebEngineView;

// Activities, in the order the sheet offers them.
inline constexpr const char* UIActivityTypeCopyToPasteboard = "com.apple.UIKit.activity.CopyToPasteboard";
inline constexpr const char* UIActivityTypeSaveAsHTML = "tavrin.activity.SaveAsHTML";
inline constexpr const char* UIActivityTypeSaveAsPDF = "tavrin.activity.SaveAsPDF";
inline constexpr const char* UIActivityTypeOpenInBrowser = "tavrin.activity.OpenInBrowser";
inline constexpr const char* UIActivityTypeMail = "com.apple.UIKit.activity.Mail";

// Where a popover points: set on the sheet's popover controller before it is presented (pad idiom only).
class UIPopoverPresentationController {
public:
    UIView* sourceView = nullptr;
};

class UIActivityViewController : public UIViewController {
public:
    // applicationActivities: none are offered by this system; the list is kept for the platform's signature.
    UIActivityViewController(std::vector<std::string> activityItems,
                             std::vector<std::string> applicationActivities = {});
    ~UIActivityViewController() override;

    const std::vector<std::string>& activityItems() const { return items_; }
    // Present at the pad idiom, where the sheet is a popover at its source view; nothing at the phone idiom.
    UIPopoverPresentationController* popoverPresentationController();

    // Told after an activity ended: its type, whether it completed, and why not when it failed.
    using CompletionWithItemsHandler =
        std::function<void(const std::string& activityType, bool completed, const NSError* activityError)>;
    void setCompletionWithItemsHandler(CompletionWithItemsHandler handler) { completion_ = std::move(handler); }

    // The activities offered now.
    std::vector<std::string> activityTypes() const;
    // Runs an activity as its button does.
    void performActivity(std::string_view activityType);

    // Where to save: the user's choice in a file dialog; tests answer in its place. Nothing means cancelled.
    using SaveLocationChooser =
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path& suggested)>;
    static void setSaveLocationChooserForTesting(SaveLocationChooser chooser);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    std::string documentTitle() const; // the document's title ("iOS Report")
    std::string document() const;      // the markup

private:
    void finish(const std::string& type, bool completed, const std::optional<NSError>& error);
    void save(const std::string& type, const std::string& extension);
    void writeSaved(const std::string& type, const std::filesystem::path& file, const std::string& bytes);
    void openInBrowser();
    void mail();

    std::vector<std::string> items_;
    std::unique_ptr<UIPopoverPresentationController> popover_;
    CompletionWithItemsHandler completion_;
    std::unique_ptr<WebEngineView> printer_; // loads the document for Save as PDF
};

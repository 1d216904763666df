// What the report screen's share sheet offers, as activities the screen hands to UIActivityViewController: copy,
// save as HTML, save as PDF, open in the web browser, e-mail (when mail can be sent), and the choice to hide the
// network identities of the shared report. Saved and browser copies are readable by the user alone (mode 0600).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uikit/UIActivityViewController.h"

// Activities, in the order the sheet offers them.
inline constexpr const char* UIActivityTypeCopyToPasteboard = "com.apple.UIKit.activity.CopyToPasteboard";
inline constexpr const char* UIActivityTypeSaveAsHTML = "tavrin.activity.SaveAsHTML";
inline constexpr const char* UIActivityTypeSaveAsPDF = "tavrin.activity.SaveAsPDF";
inline constexpr const char* UIActivityTypeOpenInBrowser = "tavrin.activity.OpenInBrowser";
inline constexpr const char* UIActivityTypeMail = "com.apple.UIKit.activity.Mail";
// A choice, above the actions: the shared items become the report with its network identities hidden.
inline constexpr const char* UIActivityTypeHideNetworkIdentities = "tavrin.activity.HideNetworkIdentities";

// The items of the report with its network identities hidden, made when the choice is first turned on.
using RedactedItemsMaker = std::function<std::vector<std::string>()>;

struct ReportSharing {
    // The name saved and browser copies get, without extension (reportFileName).
    std::string fileName;
    RedactedItemsMaker redactedItems;
};

// The report's activities, in the order above. File dialogs start in the documents folder.
std::vector<std::shared_ptr<UIActivity>> reportActivities(ReportSharing sharing);

// "Tavrin Report - " and the device's name, fit for a file name: no slash, no control character, at most 120
// bytes of whole characters; "Tavrin Report" alone without a name.
std::string reportFileName(const std::string& deviceName);

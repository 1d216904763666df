// The report's share-sheet activities. Files are written atomically (foundation/NSDataWriting.h) and readable by the
// user alone; the browser gets a private copy in this run's hand-off folder (host/HandoffFolder.h), which only the
// user can enter and which the next start of the application removes.
#include "ReportActivities.h"

#include "foundation/NSBundle.h"
#include "foundation/NSDataWriting.h"
#include "foundation/NSPathUtilities.h"
#include "ReportCopies.h"
#include "host/HandoffFolder.h"
#include "messageui/MFMailComposeViewController.h"
#include "messageui/MailMessage.h"
#include "uikit/UIApplication.h"
#include "uikit/UIPasteboard.h"
#include "webkit/WebEngineView.h"

#include <filesystem>
#include <optional>

namespace {

// Builds the activities offered when a report is shared: a redaction switch, copying, saving as
// HTML or PDF, opening in the browser and mailing. The activities read the report from the sheet's
// document() and report their outcome through activityDidFinish, with an NSError on failure. The
// redaction switch instead swaps the sheet's activity items between the given and the redacted
// set. The saving activities ask the sheet for a location and hold it weakly, so a sheet closed
// meanwhile ends the work silently. reportFileName builds a file base name from a device name, and
// kUserOnly is the mode for owner read and write only.
constexpr unsigned kUserOnly = 0600;

// A saved web page starts with the UTF-8 byte-order mark, so that a browser opening the file reads "©" and not
// "Â©"; the markup itself names no character set.
std::string withByteOrderMark(const std::string& html) { return "\xEF\xBB\xBF" + html; }

// Falls back to the home folder when the search finds no documents folder.
std::filesystem::path documentsFolder() {
    const auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    return folders.empty() ? std::filesystem::path(NSHomeDirectory()) : std::filesystem::path(folders.front());
}

// This run's folder for copies handed to the browser, which only this user may enter; the next run removes it.
std::optional<std::filesystem::path> browserCopiesFolder() {
    // Empty when the folder cannot be made; OpenInBrowserActivity then fails without writing
    // anything.
    return host::handoffFolder(host::handoffParentFolder(), kReportCopyFolderPrefix);
}

// file:// and the absolute path, every byte but the unreserved ones and "/" percent-encoded.
std::string fileURL(const std::filesystem::path& file) {
    // Each escaped byte becomes "%" followed by two upper-case hex digits from this table.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : file.string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // The high four bits come first, then the low four.
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    return url;
}

void writeUserOnly(UIActivityViewController& sheet, const UIActivity& activity, const std::filesystem::path& file,
                   const std::string& bytes) {
    // Replacing an existing file is allowed because both callers write to a path the user picked
    // in a save dialog; on failure, the writer's message becomes the error's text.
    if (auto error = NSDataWriteToFileAtomically(file, bytes, {.replaceExisting = true, .permissions = kUserOnly}))
        sheet.activityDidFinish(activity, false, NSError{NSCocoaErrorDomain, 512, *error});
    else
        sheet.activityDidFinish(activity, true, std::nullopt);
}

class CopyActivity : public UIActivity {
public:
    std::string activityType() const override { return UIActivityTypeCopyToPasteboard; }
    std::string activityTitle() const override { return "Copy"; }
    void performActivity(UIActivityViewController& sheet) override {
        const std::string document = sheet.document();
        // The pasteboard gets both the HTML and a plain-text rendering of it.
        UIPasteboard::generalPasteboard().setHTML(document, plainTextFromHTML(document));
        sheet.activityDidFinish(*this, true, std::nullopt);
    }
};

class SaveAsHTMLActivity : public UIActivity {
public:
    explicit SaveAsHTMLActivity(std::string fileName) : fileName_(std::move(fileName)) {}
    std::string activityType() const override { return UIActivityTypeSaveAsHTML; }
    std::string activityTitle() const override { return "Save as HTML..."; }
    void performActivity(UIActivityViewController& sheet) override {
        // Held weakly, so a sheet closed before the save dialog answers makes the callback return
        // without finishing anything.
        auto weakSheet = std::weak_ptr<UIViewController>(sheet.shared_from_this());
        // Proposes the file name plus ".html" in the documents folder; when the dialog returns no
        // path, the activity ends as not completed.
        sheet.chooseSaveLocation("Save as HTML", "Web pages", documentsFolder() / (fileName_ + ".html"), ".html",
                                 [this, weakSheet](const std::optional<std::filesystem::path>& file) {
                                     auto locked = std::static_pointer_cast<UIActivityViewController>(weakSheet.lock());
                                     if (!locked) return;
                                     if (!file)
                                         locked->activityDidFinish(*this, false, std::nullopt);
                                     else
                                         writeUserOnly(*locked, *this, *file, withByteOrderMark(locked->document()));
                                 });
    }

private:
    std::string fileName_;
};

// The PDF is the web engine's print of the document.
class SaveAsPDFActivity : public UIActivity {
public:
    explicit SaveAsPDFActivity(std::string fileName) : fileName_(std::move(fileName)) {}
    std::string activityType() const override { return UIActivityTypeSaveAsPDF; }
    std::string activityTitle() const override { return "Save as PDF..."; }
    void performActivity(UIActivityViewController& sheet) override {
        auto weakSheet = std::weak_ptr<UIViewController>(sheet.shared_from_this());
        sheet.chooseSaveLocation(
            "Save as PDF", "PDF documents", documentsFolder() / (fileName_ + ".pdf"), ".pdf",
            [this, weakSheet](const std::optional<std::filesystem::path>& file) {
                auto locked = std::static_pointer_cast<UIActivityViewController>(weakSheet.lock());
                if (!locked) return;
                if (!file) {
                    locked->activityDidFinish(*this, false, std::nullopt);
                    return;
                }
                // Without the web engine no PDF can be made, so the activity ends with a
                // WKErrorDomain error and nothing is written.
                const auto* engine = WebKitEngineModuleLoad();
                if (!engine) {
                    locked->activityDidFinish(
                        *this, false, NSError{WKErrorDomain, 1, "The web engine is not available to print the report"});
                    return;
                }
                // The view is kept in printer_ so it still exists when createPDF answers; each run
                // replaces the previous run's view.
                printer_ = engine->createView();
                printer_->loadHTMLString(locked->document());
                // target copies the chosen path into this inner callback, which runs after the
                // outer one has returned; the sheet is locked again for the same reason as before.
                printer_->createPDF([this, weakSheet, target = *file](const std::optional<std::string>& pdf,
                                                                      const std::optional<NSError>& error) {
                    auto again = std::static_pointer_cast<UIActivityViewController>(weakSheet.lock());
                    if (!again) return;
                    // A missing PDF passes on the engine's own error, which may itself be empty.
                    if (!pdf)
                        again->activityDidFinish(*this, false, error);
                    else
                        writeUserOnly(*again, *this, target, *pdf);
                });
            });
    }

private:
    std::string fileName_;
    std::unique_ptr<WebEngineView> printer_; // loads the document for printing
};

class OpenInBrowserActivity : public UIActivity {
public:
    explicit OpenInBrowserActivity(std::string fileName) : fileName_(std::move(fileName)) {}
    std::string activityType() const override { return UIActivityTypeOpenInBrowser; }
    std::string activityTitle() const override { return "Open in the Web Browser"; }
    void performActivity(UIActivityViewController& sheet) override {
        const auto folder = browserCopiesFolder();
        if (!folder) {
            sheet.activityDidFinish(*this, false,
                                    NSError{NSCocoaErrorDomain, 512, "Cannot make a private folder for the report"});
            return;
        }
        // Each copy a file of its own: the browser may still be reading an earlier one.
        std::filesystem::path file;
        std::optional<std::string> error;
        // Tries "name.html", then "name (2).html" and so on up to "name (100).html", never
        // replacing an existing file.
        for (int copy = 1; copy <= 100; ++copy) {
            file = *folder / (fileName_ + (copy == 1 ? std::string() : " (" + std::to_string(copy) + ")") + ".html");
            error = NSDataWriteToFileAtomically(file, withByteOrderMark(sheet.document()),
                                                {.replaceExisting = false, .permissions = kUserOnly});
            std::error_code ec;
            // Stops at the first write that succeeds, or at a failure where the file does not
            // exist, which means the cause is something other than a name already taken.
            if (!error || !std::filesystem::exists(file, ec)) break;
        }
        // After 100 taken names, or after any other write failure, the last message from the
        // writer is returned as the error.
        if (error) {
            sheet.activityDidFinish(*this, false, NSError{NSCocoaErrorDomain, 512, *error});
            return;
        }
        bool opened = false;
        UIApplication::sharedApplication().openURL_options_completionHandler(fileURL(file),
                                                                             [&opened](bool ok) { opened = ok; });
        if (opened) {
            sheet.activityDidFinish(*this, true, std::nullopt);
            return;
        }
        std::error_code ignored;
        std::filesystem::remove(file, ignored); // handed to no one
        sheet.activityDidFinish(*this, false, NSError{NSCocoaErrorDomain, 1, "The web browser could not be started"});
    }

private:
    std::string fileName_;
};

// The mail composer opened from the sheet closes itself when it is done.
class ComposerCloser : public MFMailComposeViewControllerDelegate {
public:
    // The result and error are ignored; whatever the outcome, the composer dismisses itself.
    void mailComposeController_didFinishWithResult_error(MFMailComposeViewController& controller, MFMailComposeResult,
                                                         const NSError*) override {
        controller.dismissViewControllerAnimated_completion(true);
    }
};

class MailActivity : public UIActivity {
public:
    std::string activityType() const override { return UIActivityTypeMail; }
    std::string activityTitle() const override { return "E-mail"; }
    // Offered only where this device can send mail.
    bool canPerformWithActivityItems(const std::vector<std::string>&) const override {
        return MFMailComposeViewController::canSendMail();
    }
    void performActivity(UIActivityViewController& sheet) override {
        // One stateless delegate serves every composer; it is passed by address, so static storage
        // keeps it alive after this call returns.
        static ComposerCloser closer;
        auto composer = std::make_shared<MFMailComposeViewController>();
        composer->setMailComposeDelegate(&closer);
        composer->setSubject(sheet.documentTitle());
        composer->setMessageBody_isHTML(sheet.document(), true);
        // The presenter is read before activityDidFinish ends the sheet, and the composer is shown
        // from it; with no presenter the activity still counts as done, but no composer appears.
        UIViewController* presenter = sheet.presentingViewController();
        sheet.activityDidFinish(*this, true, std::nullopt);
        if (presenter) presenter->presentViewController_animated_completion(composer, true);
    }
};

// Turned on, the sheet shares the redacted items; turned off, the items it was given.
class HideNetworkIdentitiesChoice : public UIActivity {
public:
    explicit HideNetworkIdentitiesChoice(RedactedItemsMaker maker) : maker_(std::move(maker)) {}
    std::string activityType() const override { return UIActivityTypeHideNetworkIdentities; }
    std::string activityTitle() const override { return NSLocalizedString("Hide network identities"); }
    // Offered only when a maker was given, that is, when maker_ converts to true.
    bool canPerformWithActivityItems(const std::vector<std::string>&) const override { return bool(maker_); }
    bool isChoice() const override { return true; }
    bool isChosen() const override { return chosen_; }
    void performActivity(UIActivityViewController& sheet) override {
        // Turning the switch on saves the sheet's current items and builds the redacted ones on
        // first use only, reusing them afterwards; turning it off restores the items saved at the
        // last turn-on.
        if (!chosen_) {
            plain_ = sheet.activityItems();
            if (!redacted_) redacted_ = maker_();
            sheet.setActivityItems(*redacted_);
        } else {
            sheet.setActivityItems(plain_);
        }
        // Flipped after the swap; isChosen reports this state to the sheet.
        chosen_ = !chosen_;
    }

private:
    RedactedItemsMaker maker_;
    std::vector<std::string> plain_;
    std::optional<std::vector<std::string>> redacted_;
    bool chosen_ = false;
};

} // namespace

std::vector<std::shared_ptr<UIActivity>> reportActivities(ReportSharing sharing) {
    // The redacted-items maker moves into the choice, and the three file activities each get the
    // same file name.
    return {std::make_shared<HideNetworkIdentitiesChoice>(std::move(sharing.redactedItems)),
            std::make_shared<CopyActivity>(),
            std::make_shared<SaveAsHTMLActivity>(sharing.fileName),
            std::make_shared<SaveAsPDFActivity>(sharing.fileName),
            std::make_shared<OpenInBrowserActivity>(sharing.fileName),
            std::make_shared<MailActivity>()};
}

std::string reportFileName(const std::string& deviceName) {
    // The limit counts bytes, not characters.
    constexpr size_t kLongest = 120;
    std::string name = "Tavrin Report";
    std::string device;
    for (const char c : deviceName) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, DEL and "/" become spaces, so "My/Phone\n" reads "My Phone " before
        // trimming.
        device += byte < 0x20 || byte == 0x7F || c == '/' ? ' ' : c;
    }
    const auto first = device.find_first_not_of(' ');
    // A device name made only of such characters leaves the bare prefix, with no " - " part.
    if (first == std::string::npos) return name;
    // Trims leading and trailing spaces, so "  My Phone " becomes "My Phone" and follows the
    // prefix and " - ".
    device = device.substr(first, device.find_last_not_of(' ') - first + 1);
    name += " - " + device;
    if (name.size() > kLongest) {
        // If byte 120 is a UTF-8 continuation byte, for example the second byte of a two-byte
        // character starting at byte 119, end steps back to 119 and the whole character is cut;
        // any spaces the cut leaves at the end are then dropped.
        size_t end = kLongest;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end; // whole characters
        name.resize(end);
        while (!name.empty() && name.back() == ' ') name.pop_back();
    }
    return name;
}

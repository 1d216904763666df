// Alerts: a title, a message and buttons (actions), one of which may be the preferred (highlighted, the one Enter
// chooses). Presented with presentViewController_animated_completion, they do not block: the action's handler
// runs when the user chooses it, after the alert is dismissed.
#pragma once

#include "UIViewController.h"

enum class UIAlertActionStyle : long { Default = 0, Cancel = 1, Destructive = 2 };
enum class UIAlertControllerStyle : long { ActionSheet = 0, Alert = 1 };

class UIAlertAction {
public:
    static std::shared_ptr<UIAlertAction> actionWithTitle_style_handler(std::string title, UIAlertActionStyle style,
                                                                        std::function<void(UIAlertAction&)> handler);
    const std::string& title() const { return title_; }
    UIAlertActionStyle style() const { return style_; }
    void runHandler() {
        if (handler_) handler_(*this);
    }

private:
    std::string title_;
    UIAlertActionStyle style_ = UIAlertActionStyle::Default;
    std::function<void(UIAlertAction&)> handler_;
};

class UIAlertController : public UIViewController {
public:
    static std::shared_ptr<UIAlertController>
    alertControllerWithTitle_message_preferredStyle(std::string title, std::string message,
                                                    UIAlertControllerStyle style);

    const std::string& message() const { return message_; }
    UIAlertControllerStyle preferredStyle() const { return style_; }
    void addAction(std::shared_ptr<UIAlertAction> action);
    const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
    UIAlertAction* preferredAction() const { return preferred_.get(); }
    void setPreferredAction(std::shared_ptr<UIAlertAction> action) { preferred_ = std::move(action); }

    // Chooses the action as the user would: in the next turn of the main loop the alert is dismissed, then the
    // handler runs.
    void chooseAction(UIAlertAction& action);

    void loadView() override;

private:
    std::string message_;
    UIAlertControllerStyle style_ = UIAlertControllerStyle::Alert;
    std::vector<std::shared_ptr<UIAlertAction>> actions_;
    std::shared_ptr<UIAlertAction> preferred_;
};

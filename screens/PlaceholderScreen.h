// A screen that is not built yet says what it will show, so that every row of the overview opens something.
#pragma once

#include "uikit/UIViewController.h"

class PlaceholderScreen : public UIViewController {
public:
    explicit PlaceholderScreen(std::string description) : description_(std::move(description)) {}
    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        view().setBackgroundColor(UIColor::systemGroupedBackgroundColor());
        auto label = std::make_shared<UILabel>();
        label->setText(description_);
        label->setTextAlignment(NSTextAlignment::Center);
        label->setTextColor(UIColor::secondaryLabelColor());
        label->setNumberOfLines(0);
        label->setAutoresizesToFillSuperview(true);
        view().addSubview(label);
    }

private:
    std::string description_;
};

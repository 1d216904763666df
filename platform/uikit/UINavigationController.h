// A stack of controllers with a bar that shows the top one's title, a back button and its bar items.
#pragma once

#include "UIViewController.h"

class UINavigationController : public UIViewController {
public:
    UINavigationController();
    explicit UINavigationController(std::shared_ptr<UIViewController> root);

    void pushViewController_animated(const std::shared_ptr<UIViewController>& controller, bool animated);
    // Nothing when only the root is left.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);
    void setViewControllers_animated(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated);
    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return childViewControllers(); }
    UIViewController* topViewController() const;

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden_animated(bool hidden, bool animated);

    void loadView() override;

protected:
    std::vector<std::shared_ptr<UIViewController>> childrenOnScreen() const override;

private:
    void showTop();
    bool barHidden_ = false;
};

// A view that shows one image of the bundle, scaled to fit its frame and centred; nothing when it has none.
#pragma once

#include "UIImage.h"
#include "UIView.h"

#include <memory>

class UIImageView : public UIView {
public:
    UIImageView();
    void setImage(std::shared_ptr<UIImage> image);
    const std::shared_ptr<UIImage>& image() const { return image_; }

private:
    std::shared_ptr<UIImage> image_;
};

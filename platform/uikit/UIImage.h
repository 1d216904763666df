// Images of the bundle by name: resources/images/<name>.svg (vector, crisp at every scale), else the name as a
// file (.png), else <name>@3x/@2x/.png. A missing or unreadable image is nothing (and one line on standard error),
// never a failure.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "coregraphics/CGGeometry.h"

class UIImage {
public:
    // Nothing when the bundle has no such image.
    static std::shared_ptr<UIImage> imageNamed(std::string_view name);

    const std::string& name() const { return name_; }
    // Natural size in points.
    CGSize size() const;

    struct Impl;
    UIImage(std::string name, std::unique_ptr<Impl> impl);
    ~UIImage();
    Impl& impl() const { return *impl_; }

private:
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

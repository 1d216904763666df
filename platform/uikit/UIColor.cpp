// Colour values. The system colours keep their kind so that a palette change redraws them in the other variant.
#include "UIColor.h"

namespace {

// Scales a 0–255 component to the 0–1 range the colour values use; for example, c(122) = 122 / 255
// ≈ 0.478.
constexpr CGFloat c(int component) { return component / 255.0; }

// The components of one system colour under each palette. resolved picks one of them at draw time.
struct SystemVariant {
    UIColor::RGBA light;
    UIColor::RGBA dark;
};

// Gives the light and dark components of a system colour. System::None falls through to a default
// pair, which is opaque black in both palettes.
SystemVariant variantOf(UIColor::System system) {
    switch (system) {
    case UIColor::System::Blue: return {{c(0), c(122), c(255), 1}, {c(10), c(132), c(255), 1}};
    case UIColor::System::Red: return {{c(255), c(59), c(48), 1}, {c(255), c(69), c(58), 1}};
    case UIColor::System::Label: return {{0, 0, 0, 1}, {1, 1, 1, 1}};
    case UIColor::System::SecondaryLabel: return {{c(60), c(60), c(67), 0.6}, {c(235), c(235), c(245), 0.6}};
    case UIColor::System::Background: return {{1, 1, 1, 1}, {0, 0, 0, 1}};
    case UIColor::System::GroupedBackground: return {{c(242), c(242), c(247), 1}, {0, 0, 0, 1}};
    case UIColor::System::Separator: return {{c(60), c(60), c(67), 0.29}, {c(84), c(84), c(88), 0.6}};
    case UIColor::System::None: break;
    }
    return {};
}

} // namespace

// System::None marks a fixed colour: resolved returns these components unchanged under either
// palette.
UIColor UIColor::colorWithRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return UIColor({red, green, blue, alpha}, System::None);
}
// A system colour stores its light components, so two such colours compare equal by kind. resolved
// reads the table again and does not use the stored value.
UIColor UIColor::systemBlueColor() { return UIColor(variantOf(System::Blue).light, System::Blue); }
UIColor UIColor::systemRedColor() { return UIColor(variantOf(System::Red).light, System::Red); }
UIColor UIColor::labelColor() { return UIColor(variantOf(System::Label).light, System::Label); }
UIColor UIColor::secondaryLabelColor() {
    return UIColor(variantOf(System::SecondaryLabel).light, System::SecondaryLabel);
}
UIColor UIColor::systemBackgroundColor() { return UIColor(variantOf(System::Background).light, System::Background); }
UIColor UIColor::systemGroupedBackgroundColor() {
    return UIColor(variantOf(System::GroupedBackground).light, System::GroupedBackground);
}
UIColor UIColor::separatorColor() { return UIColor(variantOf(System::Separator).light, System::Separator); }
UIColor UIColor::blackColor() { return colorWithRed_green_blue_alpha(0, 0, 0, 1); }
UIColor UIColor::whiteColor() { return colorWithRed_green_blue_alpha(1, 1, 1, 1); }
UIColor UIColor::redColor() { return colorWithRed_green_blue_alpha(1, 0, 0, 1); }
UIColor UIColor::greenColor() { return colorWithRed_green_blue_alpha(0, 1, 0, 1); }
UIColor UIColor::blueColor() { return colorWithRed_green_blue_alpha(0, 0, 1, 1); }
UIColor UIColor::clearColor() { return colorWithRed_green_blue_alpha(0, 0, 0, 0); }

// For example, systemRedColor().resolved(true) gives c(255), c(69), c(58) with alpha 1.
UIColor::RGBA UIColor::resolved(bool dark) const {
    if (system_ == System::None) return rgba_;
    const auto variant = variantOf(system_);
    return dark ? variant.dark : variant.light;
}

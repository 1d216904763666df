// The version of this Foundation layer, as the platform numbers its Foundation releases. It follows the release
// whose behaviour the layer gives: the notification, run-loop and user-defaults semantics of the 12th generation.
#pragma once

inline constexpr double NSFoundationVersionNumber = 1556.0;

// Foundation on systems up to iOS 7.1, whose screen bounds did not turn with the interface.
inline constexpr double NSFoundationVersionNumber_iOS_7_1 = 1047.25;

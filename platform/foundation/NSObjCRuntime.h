// The version of this Foundation layer, as the platform numbers its Foundation releases. It follows the release
// whose behaviour the layer gives: the notification, run-loop and user-defaults semantics of the 12th generation.
#pragma once

inline constexpr double NSFoundationVersionNumber = 1556.0;

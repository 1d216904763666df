// The version of this Foundation layer, which code compares with the versions of older systems to decide
// whether an old system's behaviour needs correcting.
#pragma once

// Foundation on systems up to iOS 7.1.
inline constexpr double NSFoundationVersionNumber_iOS_7_1 = 1047.25;

// The running Foundation's version. It is a variable, as on the platform, so that the behaviour for an older
// system can be exercised.
extern double NSFoundationVersionNumber;

// The version this Foundation layer reports: that of the newer systems the application is written for, so no
// correction for an old system applies.
#include "NSObjCRuntime.h"

double NSFoundationVersionNumber = 1600.0;

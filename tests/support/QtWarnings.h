// The test main's Qt message handler: in the tests of windows a Qt warning (or worse) fails the running test,
// except the warnings a test expects for a scope and the known warnings of code outside this project.
#pragma once

#include <string_view>

namespace testsupport {

// Installs the handler; every message is still written to standard error.
void failTestsOnQtWarnings();

} // namespace testsupport

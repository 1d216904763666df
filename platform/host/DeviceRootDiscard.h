// Reading device.json again at the next use, freeing the old parse at once. Only for a caller that holds no
// reference to the description across the call (the fuzz target that feeds one description after another);
// choosing a root keeps old descriptions alive instead.
#pragma once

namespace host {

void discardDeviceDescription();

} // namespace host

// A record of what the sensor frameworks were asked to start and stop, in order, for whoever listens (the tests
// of the sensor page). Nobody listens by default and then nothing is recorded.
#pragma once

#include <functional>
#include <string_view>

namespace sensortrace {

using Listener = std::function<void(std::string_view operation)>;
// Installs (or, with nullptr, removes) the listener; main thread only.
void setListener(Listener listener);
void record(std::string_view operation);

} // namespace sensortrace

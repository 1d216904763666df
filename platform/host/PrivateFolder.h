// A fresh folder that only this user may enter, made in one step (no moment in which others could enter it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

// A new folder named prefix followed by six random characters in parent, mode 0700; absent when it cannot be made.
std::optional<std::filesystem::path> makePrivateFolder(const std::filesystem::path& parent, const std::string& prefix);

} // namespace host

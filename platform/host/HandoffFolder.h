// Folders for files handed to another program that reads them later, such as a copy of the report opened in the
// web browser: one per run, kept when the run ends so that the other program can still read it, and removed by a
// later run. A run holds a lock on its folder while it lives, so that no run removes the folder of one still
// running.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace host {

// Where the folders are made: the session's runtime folder ($XDG_RUNTIME_DIR) when there is one, else /tmp.
std::filesystem::path handoffParentFolder();

// This run's folder, prefix followed by six random characters in parent, readable by the user alone (0700). Made
// on first use; absent when it cannot be made. Removed at exit when nothing is left in it.
std::optional<std::filesystem::path> handoffFolder(const std::filesystem::path& parent, const std::string& prefix);

// Removes the folders named prefix... in parent that are this user's and that no running process holds (runs that
// have ended); symbolic links, other users' folders and empty folders (a run that is just starting may not have
// locked its own yet) stay. Gives how many were removed.
size_t removeEndedHandoffFolders(const std::filesystem::path& parent, const std::string& prefix);

} // namespace host

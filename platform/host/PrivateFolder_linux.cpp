/*
 * Makes the folder with the C library's mkdtemp, which fills in the six trailing X characters and
 * creates the directory in one call.
 */
#include "host/PrivateFolder.h"

#include <cstdlib>

namespace host {

std::optional<std::filesystem::path> makePrivateFolder(const std::filesystem::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return std::nullopt; // mkdtemp makes it 0700
    return std::filesystem::path(pattern);
}

} // namespace host

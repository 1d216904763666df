// The device root: every read of /proc, /sys, /dev and /etc/os-release goes through it. "/" is the live machine;
// another root is a captured device tree whose device.json (at the top of the tree) stands in for what cannot be
// a file (interfaces, Wi-Fi association, cameras, file-system sizes, physical memory).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FileRead.h"
#include "UniqueFd.h"

#include <nlohmann/json_fwd.hpp>

namespace host {

const std::filesystem::path& deviceRoot();
// Chooses the root for every later read. Returns false (and keeps the old root) when dir is not a directory.
bool setDeviceRoot(const std::filesystem::path& dir);
bool deviceRootIsLive();
// Why dir cannot serve as a device root ("does not exist", "is not a directory", "cannot be read: Permission
// denied", "is empty"); nothing when it can. A root that cannot be listed would only give a report of blanks.
std::optional<std::string> deviceRootProblem(const std::filesystem::path& dir);

// "/sys/class/power_supply" under the root.
std::filesystem::path underRoot(std::string_view absolutePath);

// The whole file, or nothing when it is missing, unreadable, not a regular file or larger than maxBytes
// (host/FileRead.h).
std::optional<std::string> readDeviceFile(std::string_view absolutePath, size_t maxBytes = 4u << 20);
// The same, saying why it failed; a caller that asks for the reason logs it itself.
std::optional<std::string> readDeviceFile(std::string_view absolutePath, size_t maxBytes, FileReadError& error);
// The system's os-release under the root: /etc/os-release, else /usr/lib/os-release (os-release(5)); nothing when
// neither can be read. Read once per host::ReadOnceScope: a catalogue build asks for several of its values.
std::optional<std::string> osReleaseText();
// A sysfs-style attribute: the file's first line without trailing white space; nothing when missing or empty.
std::optional<std::string> readDeviceAttribute(std::string_view absolutePath);
// A file under an already resolved directory (for walking class directories found under the root).
std::optional<std::string> readAttributeAt(const std::filesystem::path& file);

// A file or directory under the root (a path that underRoot() gave, or below one), opened with open(2)'s flags.
// Under a captured root the path resolves as if the root were "/": a link in the capture to "/home/..." or
// "../../.." names a file of the capture. Empty with errno set on failure.
UniqueFd openDeviceFile(const std::filesystem::path& file, int flags);
// The names in such a directory, sorted, without "." and ".."; empty when it cannot be listed.
std::vector<std::string> deviceDirectoryEntries(const std::filesystem::path& directory);
// Several attributes of one such directory, each as readAttributeAt would read it (name -> first line), for the
// names the directory lists; a name it does not list costs nothing. The directory is listed once and its plain
// files are read through it, so a class device's dozen attributes do not each walk the whole path again.
std::map<std::string, std::string, std::less<>> readDirectoryAttributes(const std::filesystem::path& directory,
                                                                        std::span<const char* const> names);

// The captured device's description (device.json at the top of a non-live root), parsed once per root.
// An empty object on the live root, or when the file is missing or not valid JSON (logged once).
const nlohmann::json& deviceDescription();
// A string member of an object in that description; nothing when it is missing or not a string.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* key);

} // namespace host

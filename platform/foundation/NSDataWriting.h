// Writing whole files atomically: the bytes go to a private temporary file beside the target, are flushed to the
// disk, and only then take the target's name, so a reader sees the old file or the whole new one, never a part,
// and a failed write leaves nothing behind.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct NSDataWritingOptions {
    bool replaceExisting = true; // false: an existing file is an error and stays untouched
    unsigned permissions = 0644; // further limited by the process's umask
};

// Nothing on success, else why the file could not be written ("No space left on device", ...), naming the file.
std::optional<std::string> NSDataWriteToFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                                       NSDataWritingOptions options = {});

// A file name in folder that is free now: "<stem><extension>", else "<stem> 2<extension>", "<stem> 3<extension>"...
// Together with replaceExisting = false, two writers never overwrite each other.
std::filesystem::path NSDataUnusedFileName(const std::filesystem::path& folder, const std::string& stem,
                                           const std::string& extension);

// Reads, changes and writes a file under an exclusive lock on "<file>.lock" beside it, so that two processes lose no
// update: change receives the current contents (nothing when the file is missing or unreadable) and returns the new
// contents, or nothing to leave the file as it is. The folder is made (mode 0700) when missing; the file is written
// atomically with the options' permissions. Nothing on success, else why the file could not be written.
std::optional<std::string> NSDataUpdateFileAtomically(
    const std::filesystem::path& file,
    const std::function<std::optional<std::string>(const std::optional<std::string>& current)>& change,
    NSDataWritingOptions options = {});

// Runs a built program of the build tree as a separate process and collects its exit status and output.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int status = -1; // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs <build tree>/<program> with the arguments, and the environment entries given added to (or replacing) this
// process's environment; standard input is /dev/null. Standard output goes to standardOutput when given (then
// out stays empty: a device given there may never end).
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {},
                         const std::filesystem::path& standardOutput = {});

} // namespace testsupport

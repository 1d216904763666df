// Runs a built program of the build tree as a separate process and collects its exit status and output.
#pragma once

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
// process's environment; standard input is /dev/null.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {});

} // namespace testsupport

/*
 * Spawns a program of the build tree with posix_spawn. The program gets this process's environment
 * merged with the caller's entries, /dev/null as input, and two files in a temporary folder as
 * output and error. runProgram waits for the child, then reads both files into the result; the
 * status stays -1 unless the child exited normally.
 */
#include "ProcessRunner.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace testsupport {

ProcessResult runProgram(const std::string& programName, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment) {
    TempDir capture;
    const auto outFile = capture.path() / "out";
    const auto errFile = capture.path() / "err";
    const std::string program = (binaryDir() / programName).string();

    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The caller's entries win: an entry for HOME replaces the inherited HOME, while every other
    // inherited variable is kept. Inherited entries without an equals sign are dropped.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        const auto equals = entry.find('=');
        if (equals != std::string::npos) merged[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    for (const auto& [key, value] : environment) merged[key] = value;
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : merged) envStrings.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ProcessResult run;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // When spawning fails, the result holds status -1 and only this error text, with no output.
    if (spawned != 0) {
        run.err = "spawn failed";
        return run;
    }
    int status = 0;
    // Retries a wait that a signal interrupted, so the output files are read only after the child
    // has ended.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = readFile(outFile);
    run.err = readFile(errFile);
    return run;
}

} // namespace testsupport

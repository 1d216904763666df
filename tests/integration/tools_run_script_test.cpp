// tools/run.sh as the README uses it ("tools/run.sh report --format json > out.json"): setup and build speak on
// standard error only, and both programs are built. The scripts run in a copy of the tools folder, with stand-ins
// for the package tools, cmake and the built program, so that nothing is installed or built here.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;

void writeScript(const fs::path& file, const std::string& body) {
    fs::create_directories(file.parent_path());
    FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(out) << file;
    std::fputs(("#!/bin/sh\n" + body).c_str(), out);
    std::fclose(out);
    fs::permissions(file, fs::perms::owner_all);
}

TEST(ToolsRunScript, StandardOutputCarriesOnlyTheProgramAndBothProgramsAreBuilt) {
    testsupport::TempDir dir;
    const fs::path repo = dir.path() / "repo";
    const fs::path fakes = dir.path() / "bin";
    const fs::path log = dir.path() / "calls.log";
    fs::create_directories(repo / "tools");
    for (const char* script : {"run.sh", "setup.sh"})
        fs::copy_file(fs::path(TAVRIN_SOURCE_DIR) / "tools" / script, repo / "tools" / script);

    // One package reported missing, so that setup runs apt-get as root, which talks on standard output.
    writeScript(fakes / "dpkg-query", "case \"$*\" in *cmake*) exit 1;; esac\necho 'install ok installed'\n");
    writeScript(fakes / "locale", "printf 'C.utf8\\nde_DE.utf8\\nen_US.utf8\\n'\n");
    writeScript(fakes / "id", "echo 0\n");
    writeScript(fakes / "apt-get", "echo \"apt-get $*\" >>'" + log.string() + "'\necho 'Reading package lists...'\n");
    writeScript(fakes / "nproc", "echo 2\n");
    writeScript(fakes / "cmake",
                "echo \"cmake $*\" >>'" + log.string() + "'\necho '-- Configuring done'\necho '[1/2] Building CXX'\n");
    writeScript(repo / "build" / "tavrin", "echo \"report $*\"\n");

    const fs::path out = dir.path() / "out";
    const fs::path err = dir.path() / "err";
    const std::string command = "PATH='" + fakes.string() + ":/usr/bin:/bin' bash '" + (repo / "tools" / "run.sh").string() +
                                "' report --format json >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(err);

    EXPECT_EQ(readFile(out), "report report --format json\n") << "setup and build wrote to standard output";
    const std::string progress = readFile(err);
    EXPECT_NE(progress.find("Reading package lists..."), std::string::npos) << progress;
    EXPECT_NE(progress.find("[1/2] Building CXX"), std::string::npos) << progress;

    const std::string calls = readFile(log);
    EXPECT_NE(calls.find("apt-get install"), std::string::npos) << calls;
    const auto build = calls.find("cmake --build");
    ASSERT_NE(build, std::string::npos) << calls;
    const std::string buildLine = calls.substr(build, calls.find('\n', build) - build);
    EXPECT_NE(buildLine.find(" tavrin"), std::string::npos) << buildLine;
    EXPECT_NE(buildLine.find(" tavrin-capture"), std::string::npos) << buildLine;
}

} // namespace

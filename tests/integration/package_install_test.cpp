// Installing Tavrin: the prefix that "cmake --install" lays out, the desktop entry, AppStream metainfo, man page and
// completions checked by their own validators, and the Debian package built by CPack, installed with dpkg (as
// root), run from its installed paths and removed again.
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using nlohmann::json;
namespace fs = std::filesystem;

// Exit status and merged output of one shell command; status stays -1 until the command's status
// is written back into it.
struct Result {
    int status = -1;
    std::string output; // standard output and standard error together
};

// Appends "2>&1" so that error messages land in output beside standard output, and the exit status
// comes back through the pointer passed to commandOutput.
Result run(const std::string& command) {
    Result result;
    result.output = testsupport::commandOutput(command + " 2>&1", &result.status);
    return result;
}

// Wraps a path in single quotes so the shell keeps a temporary path containing spaces as one
// argument.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Reads the bundle identifier from the build tree's Info.json; every test that compares desktop,
// metainfo and icon names uses this one value, and at() throws when the key is absent.
std::string appId() {
    const auto info = json::parse(testsupport::readFile(testsupport::binaryDir() / "resources" / "Info.json"));
    return info.at("CFBundleIdentifier").get<std::string>();
}

// The environment of a user who has never run Tavrin, whose update server refuses at once.
std::string freshUser(const testsupport::TempDir& home) {
    // Placed under config/tavrin so that the XDG_CONFIG_HOME set below leads the program to this
    // file and not to the real user's settings.
    home.write("config/tavrin/Settings.json", R"({"updateHost": "127.0.0.1:9", "requestTimeout": 5})");
    // The returned prefix ends with a space so a quoted program path can follow directly; DISPLAY
    // and WAYLAND_DISPLAY are set empty so no graphical session is advertised to the program.
    return "env HOME=" + quoted(home.path()) + " XDG_CONFIG_HOME=" + quoted(home.path() / "config") +
           " XDG_DOCUMENTS_DIR=" + quoted(home.path()) + " DISPLAY= WAYLAND_DISPLAY= ";
}

// "tavrin --version" and "tavrin report --format json" from an installed program.
void expectInstalledProgramRuns(const fs::path& program) {
    // Each call gets its own empty home, so one run's settings or output never feed the next.
    testsupport::TempDir home;
    const auto version = run(freshUser(home) + quoted(program) + " --version");
    EXPECT_EQ(version.status, 0) << version.output;
    // Only the major version is pinned, so a minor or patch release keeps this passing.
    EXPECT_TRUE(version.output.starts_with("tavrin 1.")) << version.output;

    // The report goes to a file in the temporary home rather than to standard output, so the
    // parsed JSON is not mixed with the merged error stream that run captures.
    const auto out = home.path() / "report.json";
    const auto report = run(freshUser(home) + quoted(program) + " report --format json --output " + quoted(out));
    ASSERT_EQ(report.status, 0) << report.output;
    // With no callback and exceptions off, malformed JSON yields a discarded value instead of
    // throwing, so the assertion below can print the file's text.
    const auto document = json::parse(testsupport::readFile(out), nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << testsupport::readFile(out);
    EXPECT_EQ(document["pages"].size(), 8u);
    // The overview's first icon name is used as evidence that resources were found relative to the
    // installed binary.
    EXPECT_EQ(document["overview"][0]["icon"], "device_icon") << "the installed bundle was found";
}

// Installs the build tree into a throwaway prefix, so nothing on the machine is touched and no
// root is needed.
TEST(PackageInstall, InstallLaysOutAStandardPrefix) {
    testsupport::TempDir prefix;
    const auto install =
        run("cmake --install " + quoted(testsupport::binaryDir()) + " --prefix " + quoted(prefix.path()));
    ASSERT_EQ(install.status, 0) << install.output;

    const std::string id = appId();
    // Paths relative to the prefix; the desktop entry, metainfo and icon names all embed the same
    // application id.
    const std::vector<std::string> files = {"bin/tavrin",
                                            "lib/tavrin/libtavrin-gui.so",
                                            "share/tavrin/resources/Info.json",
                                            "share/tavrin/resources/report.schema.json",
                                            "share/tavrin/resources/deviceData.json",
                                            "share/tavrin/resources/de.lproj/Localizable.strings",
                                            "share/tavrin/resources/images/sensors.svg",
                                            "share/applications/" + id + ".desktop",
                                            "share/metainfo/" + id + ".metainfo.xml",
                                            "share/icons/hicolor/scalable/apps/" + id + ".svg",
                                            "share/icons/hicolor/16x16/apps/" + id + ".png",
                                            "share/icons/hicolor/48x48/apps/" + id + ".png",
                                            "share/icons/hicolor/256x256/apps/" + id + ".png",
                                            "share/man/man1/tavrin.1.gz",
                                            "share/bash-completion/completions/tavrin",
                                            "share/zsh/vendor-completions/_tavrin"};
    // EXPECT rather than ASSERT, so every missing file is reported in one run.
    for (const auto& file : files) {
        EXPECT_TRUE(fs::is_regular_file(prefix.path() / file)) << file;
    }
    // The rendered icons are PNG images of their folder's size.
    const auto png = testsupport::readFile(prefix.path() / ("share/icons/hicolor/48x48/apps/" + id + ".png"));
    // Offset 23 is the last byte read, so at least 24 bytes are required.
    ASSERT_GE(png.size(), 24u);
    // A PNG file opens with byte 0x89 followed by the ASCII letters "PNG", hence bytes 1 to 3.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The IHDR chunk puts width at bytes 16 to 19 and height at 20 to 23, big-endian; bytes 19 and
    // 23 are their lowest bytes, which carry the whole value for a 48-pixel icon.
    EXPECT_EQ(static_cast<unsigned char>(png[19]), 48u) << "width";
    EXPECT_EQ(static_cast<unsigned char>(png[23]), 48u) << "height";

    // Runs the copy under the temporary prefix, not the build tree's program.
    expectInstalledProgramRuns(prefix.path() / "bin" / "tavrin");
}

TEST(PackageInstall, DesktopFilesPassTheirValidatorsAndShareOneId) {
    const std::string id = appId();
    // A lowercase reverse-domain id with at least three parts: "org.example.app" matches,
    // "org.app" fails because {2,} demands two more dotted parts after the first.
    EXPECT_TRUE(std::regex_match(id, std::regex(R"([a-z][a-z0-9]*(\.[a-z][a-z0-9_]*){2,})"))) << id;
    const auto packaging = testsupport::binaryDir() / "packaging";
    const auto desktop = packaging / (id + ".desktop");
    const auto metainfo = packaging / (id + ".metainfo.xml");

    // Checks the generated file in the build tree's packaging directory, the same one that
    // installation copies.
    const auto desktopCheck = run("desktop-file-validate " + quoted(desktop));
    EXPECT_EQ(desktopCheck.status, 0) << desktopCheck.output;
    // desktop-file-validate can exit 0 while printing warnings, so an empty output is required as
    // well.
    EXPECT_EQ(desktopCheck.output, "") << "no warnings either";
    // Offline: the screenshot addresses are not fetched.
    const auto metainfoCheck = run("appstreamcli validate --no-net --pedantic " + quoted(metainfo));
    EXPECT_EQ(metainfoCheck.status, 0) << metainfoCheck.output;

    const std::string entry = testsupport::readFile(desktop);
    // The newlines on both sides force a whole line, so "Icon=<id>-old" would not pass; the bare
    // id lets the icon theme find the installed hicolor files.
    EXPECT_THAT(entry, HasSubstr("\nIcon=" + id + "\n")) << entry;
    EXPECT_THAT(entry, HasSubstr("\nExec=tavrin\n")) << entry;
    // The window class that the desktop groups the window by is the application's name, the bundle's.
    const auto info = json::parse(testsupport::readFile(testsupport::binaryDir() / "resources" / "Info.json"));
    // Compared with CFBundleName, not the id, so renaming the bundle without updating the desktop
    // entry fails here.
    EXPECT_THAT(entry, HasSubstr("\nStartupWMClass=" + info.at("CFBundleName").get<std::string>() + "\n"));
    const std::string component = testsupport::readFile(metainfo);
    EXPECT_THAT(component, HasSubstr("<id>" + id + "</id>"));
    EXPECT_THAT(component, HasSubstr("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"));
    EXPECT_THAT(component, HasSubstr("<screenshot type=\"default\">"));
    EXPECT_THAT(component, HasSubstr("<release version=\"1."));

    // The man page formats without a warning.
    const auto man = run("MANWIDTH=80 man --warnings -l " + quoted(packaging / "tavrin.1") + " 2>&1 >/dev/null");
    EXPECT_EQ(man.status, 0) << man.output;
    EXPECT_EQ(man.output, "") << "groff warnings";
}

// Reads the completion scripts from the source tree, since they are not generated.
TEST(PackageInstall, CompletionsAndManPageCoverEveryModeAndOption) {
    const auto source = fs::path(TAVRIN_SOURCE_DIR) / "packaging" / "completions";
    const auto bash = source / "tavrin.bash";
    const auto zsh = source / "_tavrin";
    const auto syntax = run("bash -n " + quoted(bash));
    EXPECT_EQ(syntax.status, 0) << syntax.output;
    // zsh is optional on build machines; its syntax is checked only where it exists.
    if (run("command -v zsh").status == 0) {
        const auto zshSyntax = run("zsh -n " + quoted(zsh));
        EXPECT_EQ(zshSyntax.status, 0) << zshSyntax.output;
    }

    // Every option that --help names.
    const auto help = run(quoted(testsupport::binaryDir() / "tavrin") + " --help");
    ASSERT_EQ(help.status, 0) << help.output;
    // The modes are seeded by hand because the option pattern below only captures words starting
    // with a hyphen.
    std::set<std::string> words = {"report", "diff", "openmetrics"};
    // Group 2 is an option preceded by line start, whitespace, '[' or '|': "[--format json|text]"
    // yields "--format", and "--device-root" is captured whole because hyphens may follow the
    // first letter.
    const std::regex option(R"((^|[\s\[|])(--?[a-zA-Z][a-z-]*))");
    for (std::sregex_iterator it(help.output.begin(), help.output.end(), option), end; it != end; ++it) {
        words.insert((*it)[2]);
    }
    // Three seeded modes plus at least six options; a help text the pattern fails to read leaves
    // only the three seeds and stops the test here.
    ASSERT_GE(words.size(), 9u) << help.output;
    const std::string bashText = testsupport::readFile(bash);
    const std::string zshText = testsupport::readFile(zsh);
    // The man page's source escapes its hyphens.
    const std::string manText = std::regex_replace(
        testsupport::readFile(testsupport::binaryDir() / "packaging" / "tavrin.1"), std::regex(R"(\\-)"), "-");
    for (const auto& word : words) {
        // The word must not touch a lowercase letter or hyphen on either side, so "--format" is
        // not satisfied by "--formats" and "re" not by "report".
        const std::regex standalone("(^|[^a-z-])" + word + "([^a-z-]|$)");
        EXPECT_TRUE(std::regex_search(bashText, standalone)) << word << " missing from the bash completion";
        EXPECT_TRUE(std::regex_search(zshText, standalone)) << word << " missing from the zsh completion";
        EXPECT_TRUE(std::regex_search(manText, standalone)) << word << " missing from the man page";
    }

    // bash offers the report's options after "report", and the formats after --format.
    if (!fs::exists("/usr/share/bash-completion/bash_completion")) GTEST_SKIP() << "bash-completion is not installed";
    testsupport::TempDir scratch;
    // Builds a script that loads bash-completion and the project's completion file, sets
    // COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD as for a cursor at the line's end, calls
    // _tavrin and prints COMPREPLY one entry per line.
    const auto offered = [&](const std::string& line) {
        const auto script = scratch.write("complete.sh", "source /usr/share/bash-completion/bash_completion\n"
                                                         "source " +
                                                             quoted(bash) +
                                                             "\n"
                                                             "COMP_LINE='" +
                                                             line +
                                                             "'\n"
                                                             "COMP_POINT=${#COMP_LINE}\n"
                                                             "read -ra COMP_WORDS <<< \"$COMP_LINE\"\n"
                                                             "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                                             "_tavrin\n"
                                                             "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
        return run("bash " + quoted(script)).output;
    };
    // Each line is a partly typed command, and offers is a substring that the printed candidates
    // must contain.
    const struct {
        const char* line;
        const char* offers;
    } cases[] = {
        {"tavrin re", "report"},
        {"tavrin report --re", "--redact"},
        {"tavrin report --of", "--offline"},
        {"tavrin report --format j", "json"},
        {"tavrin report --format o", "openmetrics"},
        {"tavrin report --sch", "--schema"},
        {"tavrin di", "diff"},
        {"tavrin diff --a", "--all"},
        {"tavrin diff --format j", "json"},
        {"tavrin --dev", "--device-root"},
    };
    for (const auto& c : cases) {
        const auto offers = offered(c.line);
        EXPECT_THAT(offers, HasSubstr(c.offers)) << c.line << " offers:\n" << offers;
    }
    // The same prefix at top level must not complete to a report option, so options are offered
    // only per mode.
    EXPECT_THAT(offered("tavrin --re"), Not(HasSubstr("--redact"))) << "a report option, offered after report only";
    EXPECT_THAT(offered("tavrin diff --format "), Not(HasSubstr("html"))) << "diff writes text or json only";
}

// Builds the package from the build tree's CPack configuration into a temporary output directory.
TEST(PackageInstall, DebianPackageInstallsRunsAndIsRemoved) {
    testsupport::TempDir output;
    const auto built = run("cpack --config " + quoted(testsupport::binaryDir() / "CPackConfig.cmake") + " -B " +
                           quoted(output.path()));
    ASSERT_EQ(built.status, 0) << built.output;
    fs::path package;
    // Takes a .deb from the output directory; package stays empty when CPack made none, which the
    // assertion below reports with CPack's output.
    for (const auto& entry : fs::directory_iterator(output.path())) {
        if (entry.path().extension() == ".deb") package = entry.path();
    }
    ASSERT_FALSE(package.empty()) << built.output;

    // The dependencies come from the libraries that the program and the windowed module link.
    const auto depends = run("dpkg-deb -f " + quoted(package) + " Depends");
    // Substring checks, so version constraints in the Depends field do not matter.
    for (const char* library : {"libc6", "libqt6core6", "libcurl4", "libudev1", "libqt6widgets6"}) {
        EXPECT_THAT(depends.output, HasSubstr(library)) << depends.output;
    }
    // What no library names: the trusted certificates that every HTTPS and SMTP transfer verifies against, and
    // the desktop's opener for links as a recommendation.
    EXPECT_THAT((", " + depends.output), HasSubstr(", ca-certificates")) << depends.output;
    // dpkg-deb prints the field followed by a newline, so Recommends must be exactly this one
    // package.
    EXPECT_EQ(run("dpkg-deb -f " + quoted(package) + " Recommends").output, "xdg-utils\n");
    // Lists the archive's members, whose paths start with "./".
    const auto contents = run("dpkg-deb -c " + quoted(package));
    for (const char* path :
         {"./usr/bin/tavrin", "./usr/lib/tavrin/libtavrin-gui.so", "./usr/share/man/man1/tavrin.1.gz",
          "./usr/share/doc/tavrin/copyright", "./usr/share/doc/tavrin/changelog.Debian.gz"}) {
        EXPECT_THAT(contents.output, HasSubstr(path)) << path << "\n" << contents.output;
    }

    // The man page names the paths the package installs.
    testsupport::TempDir unpacked;
    // Unpacks without installing, so the shipped man page can be read without root.
    ASSERT_EQ(run("dpkg-deb -x " + quoted(package) + " " + quoted(unpacked.path())).status, 0);
    const auto manPage = run("gzip -dc " + quoted(unpacked.path() / "usr/share/man/man1/tavrin.1.gz"));
    ASSERT_EQ(manPage.status, 0) << manPage.output;
    EXPECT_THAT(manPage.output, HasSubstr("/usr/share/tavrin/resources"));
    // The page must be rendered for the /usr prefix the package uses, not a default local prefix.
    EXPECT_THAT(manPage.output, Not(HasSubstr("/usr/local")));
    // The shipped settings file from the source tree defines which keys the man page must
    // document.
    const auto shipped =
        json::parse(testsupport::readFile(fs::path(TAVRIN_SOURCE_DIR) / "resources" / "Settings.json"));
    // Each key heads an entry of its own: a line in bold that names it.
    std::set<std::string> documented;
    std::istringstream manLines(manPage.output);
    // Only lines starting with ".B" are looked at, which includes groff's .B, .BI and .BR macros.
    for (std::string line; std::getline(manLines, line);) {
        if (!line.starts_with(".B")) continue;
        for (const auto& [key, value] : shipped.items()) {
            // The key must be preceded by a space or quote and followed by a quote, a space or the
            // line's end: `.B requestTimeout` and `.BR "updateHost" x` both count, while a key
            // that only appears inside a longer word does not.
            if (std::regex_search(line, std::regex("[ \"]" + key + "[\" ]|[ \"]" + key + "$"))) documented.insert(key);
        }
    }
    // Checked after all lines are scanned, so a key's entry may sit anywhere in the page.
    for (const auto& [key, value] : shipped.items())
        EXPECT_TRUE(documented.contains(key)) << "setting " << key << " undocumented";
    // The password is taken from the environment rather than the settings file, so it is checked
    // separately.
    EXPECT_THAT(manPage.output, HasSubstr("TAVRIN_SMTP_PASSWORD"));

    // Debian's own checker finds no error (warnings are allowed; it may not be installed where only building).
    if (run("command -v lintian").status == 0) {
        // --allow-root lets lintian run under the root user that the install step below needs.
        const auto lint = run("lintian --allow-root --no-tag-display-limit " + quoted(package));
        std::string errors;
        std::istringstream lines(lint.output);
        for (std::string line; std::getline(lines, line);) {
            // Only lines tagged "E: " count; "W: " and informational lines are ignored.
            if (line.starts_with("E: ")) errors += line + "\n";
        }
        EXPECT_EQ(errors, "") << lint.output;
    }

    // Everything above ran without root; only the install, run and purge steps need it.
    if (geteuid() != 0)
        GTEST_SKIP() << "installing the package with dpkg -i needs root; package built and inspected only";
    // The test never installs over or purges a tavrin package that was on the machine before it
    // ran.
    if (run("dpkg-query -W -f='${Status}' tavrin").output.find("installed") != std::string::npos) {
        GTEST_SKIP() << "a tavrin package is already installed on this machine; it is left alone";
    }
    // Another dpkg run (an installation elsewhere on the machine) holds the lock for a while at most.
    auto dpkg = [](const std::string& arguments) {
        Result result;
        // Up to 60 tries 2 s apart, about two minutes, and only while the output mentions a lock;
        // success or any other failure returns at once with that result.
        for (int attempt = 0; attempt < 60; ++attempt) {
            result = run("dpkg " + arguments);
            if (result.status == 0 || result.output.find("lock") == std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        return result;
    };
    const auto installed = dpkg("-i " + quoted(package));
    // Created right after installing, so its destructor purges the package even when the assertion
    // below or a later ASSERT leaves the test early; after the explicit purge it runs once more
    // and its result is ignored.
    struct RemoveAgain {
        std::function<Result(const std::string&)> dpkg;
        ~RemoveAgain() { dpkg("--purge tavrin"); }
    } removeAgain{dpkg};
    ASSERT_EQ(installed.status, 0) << installed.output;

    // Runs from the system path the package installed, with the same fresh-user environment as the
    // prefix test.
    expectInstalledProgramRuns("/usr/bin/tavrin");
    EXPECT_TRUE(fs::exists("/usr/share/applications/" + appId() + ".desktop"));

    const auto removed = dpkg("--purge tavrin");
    EXPECT_EQ(removed.status, 0) << removed.output;
    // After --purge neither the binary nor the shared resource directory may remain.
    EXPECT_FALSE(fs::exists("/usr/bin/tavrin"));
    EXPECT_FALSE(fs::exists("/usr/share/tavrin"));
}

} // namespace

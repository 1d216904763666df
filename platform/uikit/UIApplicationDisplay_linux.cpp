// Whether the windowed application has a display that answers. The toolkit ends the process when its platform
// cannot connect, so the display is tried first: a Wayland compositor by connecting to its socket, an X server
// through the X client library itself (loaded only here, only for this question), with its own rules for the
// display name and the authorisation.
#include "UIApplication.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// $WAYLAND_DISPLAY: a socket path, absolute or in $XDG_RUNTIME_DIR, that a compositor listens on.
bool waylandAnswers(const std::string& name) {
    std::string path = name;
    if (path.front() != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Connects to $DISPLAY as the toolkit would and disconnects again; the reason when that fails.
std::optional<std::string> xDisplayProblem(const std::string& display) {
    void* library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return "the X client library (libxcb) cannot be loaded for the display " + display;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "xcb_disconnect"));
    std::optional<std::string> problem;
    if (!connect || !hasError || !disconnect) {
        problem = "the X client library (libxcb) lacks its connection functions";
    } else {
        void* connection = connect(nullptr, nullptr);
        // xcb_connect never returns null; a failed connection is an error object that must still be freed.
        if (!connection || hasError(connection) != 0)
            problem = "the display " + display + " does not answer: no X server there, or no permission to connect";
        if (connection) disconnect(connection);
    }
    // The library stays loaded: the toolkit's own X platform uses it next.
    return problem;
}

} // namespace

std::optional<std::string> UIApplicationDisplayProblem() {
    const std::string platform = environment("QT_QPA_PLATFORM");
    const std::string wayland = environment("WAYLAND_DISPLAY");
    const std::string x = environment("DISPLAY");
    // A platform chosen by name that needs no display server (offscreen, a framebuffer) is taken as it is.
    if (!platform.empty() && !platform.starts_with("xcb") && !platform.starts_with("wayland")) return std::nullopt;
    if (!platform.starts_with("xcb") && !wayland.empty() && waylandAnswers(wayland)) return std::nullopt;
    if (!x.empty()) return xDisplayProblem(x);
    if (!wayland.empty()) return "the Wayland display " + wayland + " does not answer";
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
}

// tavrin-capture DIR: copies the files of this machine that Tavrin reads into DIR, under their own paths, and
// writes DIR/device.json with what cannot be a file, taken from the platform layer's live readers. The result is
// a device root: `tavrin --device-root DIR` answers as this machine did. Serial numbers and UUIDs are not copied.
#include <sys/utsname.h>

#include "avfoundation/V4l2Camera.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSPathUtilities.h"
#include "foundation/NSProcessInfo.h"
#include "host/Cpuid.h"
#include "host/DeviceRoot.h"
#include "host/NetworkInterfaces.h"
#include "host/VirtualMachine.h"
#include "reachability/RouteTable.h"
#include "systemconfiguration/CaptiveNetwork.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

// Single files that the readers use, copied when present.
constexpr const char* kFiles[] = {
    "/proc/meminfo",
    "/proc/stat",
    "/proc/uptime",
    "/proc/sys/kernel/osrelease",
    "/proc/sys/kernel/version",
    "/etc/os-release",
    "/proc/device-tree/compatible",
    "/proc/device-tree/model",
    "/proc/cpuinfo",
    "/sys/devices/system/cpu/online",
    "/sys/devices/cpu_core/cpus",
    "/sys/devices/cpu_atom/cpus",
    "/sys/hypervisor/type",
    "/proc/device-tree/hypervisor/compatible",
};

// Files whose presence alone is the fact (a container's marker); their content is not copied.
constexpr const char* kMarkers[] = {"/.dockerenv", "/run/.containerenv"};

// What the disk reader uses in each /sys/block entry, and the cache reader in each cpu*/cache/index* folder.
constexpr const char* kBlockFiles[] = {"size", "queue/rotational", "device/model", "device/vendor", "device/name",
                                       "device/type"};
constexpr const char* kCacheFiles[] = {"level", "type", "size", "shared_cpu_list"};

// Files inside each numbered entry of a class directory, copied when present.
struct ClassFiles {
    const char* directory;
    const char* prefix;        // entries named prefix + number ("cpu3", "card0", "hci0")
    bool connectors;           // also entries named prefix + number + "-..." ("card0-eDP-1")
    std::initializer_list<const char*> files;
};
const ClassFiles kClassFiles[] = {
    {"/sys/devices/system/cpu", "cpu", false,
     {"topology/core_id", "topology/physical_package_id", "cpufreq/cpuinfo_max_freq"}},
    {"/sys/class/drm", "card", true,
     {"device/vendor", "device/device", "device/of_node/compatible", "device/pp_dpm_sclk", "gt_RP0_freq_mhz",
      "gt_max_freq_mhz", "status", "edid"}},
    {"/sys/class/bluetooth", "hci", false, {"device/../product", "device/../manufacturer", "device/of_node/compatible"}},
    {"/sys/kernel/debug/bluetooth", "hci", false, {"features"}},
};

// Attributes that identify one unit or one person rather than a kind of machine.
bool isPrivate(std::string_view name) {
    return name.find("serial") != std::string_view::npos || name.find("uuid") != std::string_view::npos ||
           name == "nodename";
}

class Capture {
public:
    explicit Capture(fs::path target) : target_(std::move(target)) {}

    // Copies the content (symbolic links followed) of a readable regular file, as a regular file.
    void copyFile(const fs::path& source) {
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) return;
        std::ifstream in(source, std::ios::binary);
        if (!in) return;
        std::string content;
        char buffer[8192];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            content.append(buffer, static_cast<size_t>(in.gcount()));
            if (content.size() > kMaxFileBytes) return;
        }
        if (in.bad()) return;
        write(source.relative_path(), content);
    }

    // The readable, non-private attribute files directly inside a directory.
    void copyAttributes(const fs::path& directory) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(directory, ec)) {
            const auto name = entry.path().filename().string();
            if (isPrivate(name) || entry.is_symlink(ec)) continue;
            if (entry.is_regular_file(ec)) copyFile(entry.path());
        }
    }

    void makeDirectory(const fs::path& absolute) {
        std::error_code ec;
        fs::create_directories(target_ / absolute.relative_path(), ec);
    }

    void write(const fs::path& relative, const std::string& content) {
        const auto file = target_ / relative;
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) {
            std::cerr << "tavrin-capture: cannot write " << file << "\n";
            failed_ = true;
        }
    }

    bool failed() const { return failed_; }

private:
    fs::path target_;
    bool failed_ = false;
};

void copyTree(Capture& capture) {
    for (const char* file : kFiles) capture.copyFile(file);
    // A distribution may keep only /usr/lib/os-release.
    std::error_code ec;
    if (!fs::exists("/etc/os-release", ec)) capture.copyFile("/usr/lib/os-release");

    capture.copyAttributes("/sys/class/dmi/id");
    for (const auto& supply : fs::directory_iterator("/sys/class/power_supply", ec)) capture.copyAttributes(supply.path());
    for (const auto& net : fs::directory_iterator("/sys/class/net", ec)) {
        capture.copyFile(net.path() / "type");
        capture.copyFile(net.path() / "uevent");
        for (const char* marker : {"wireless", "phy80211"})
            if (fs::exists(net.path() / marker, ec)) capture.makeDirectory(net.path() / marker);
    }
    for (const auto& video : fs::directory_iterator("/sys/class/video4linux", ec)) capture.copyFile(video.path() / "name");
    for (const char* marker : kMarkers)
        if (fs::exists(marker, ec)) capture.write(fs::path(marker).relative_path(), "");
    for (const auto& block : fs::directory_iterator("/sys/block", ec))
        for (const char* file : kBlockFiles) capture.copyFile(block.path() / file);
    for (const auto& cpu : fs::directory_iterator("/sys/devices/system/cpu", ec)) {
        for (const auto& index : fs::directory_iterator(cpu.path() / "cache", ec))
            if (index.path().filename().string().rfind("index", 0) == 0)
                for (const char* file : kCacheFiles) capture.copyFile(index.path() / file);
    }

    for (const auto& group : kClassFiles) {
        for (const auto& entry : fs::directory_iterator(group.directory, ec)) {
            const auto name = entry.path().filename().string();
            const std::string_view prefix = group.prefix;
            if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) continue;
            const auto rest = std::string_view(name).substr(prefix.size());
            const auto digits = rest.find_first_not_of("0123456789");
            if (digits == 0) continue;
            if (digits != std::string_view::npos && !(group.connectors && rest[digits] == '-')) continue;
            for (const char* file : group.files) capture.copyFile(entry.path() / file);
            // A graphics device that renders has a render node beside its card; an empty folder records it.
            for (const auto& node : fs::directory_iterator(entry.path() / "device/drm", ec))
                if (node.path().filename().string().rfind("renderD", 0) == 0) capture.makeDirectory(node.path());
            // The graphics drivers' clock ceilings live one folder further down.
            for (const auto& governor : fs::directory_iterator(entry.path() / "device/devfreq", ec))
                capture.copyFile(governor.path() / "max_freq");
        }
    }
}

nlohmann::json describe() {
    nlohmann::json description = nlohmann::json::object();
    struct ::utsname u {};
    if (::uname(&u) == 0) description["uname"] = {{"machine", u.machine}, {"release", u.release}, {"version", u.version}};

    const auto& process = NSProcessInfo::processInfo();
    if (const auto memory = process.physicalMemory()) description["physicalMemory"] = memory;
    if (const auto processors = process.activeProcessorCount()) description["activeProcessorCount"] = processors;
    if (const auto uptime = process.systemUptime(); uptime > 0) description["systemUptime"] = uptime;

    const auto documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    if (!documents.empty()) {
        if (auto attributes = NSFileManager::defaultManager().attributesOfFileSystemForPath(documents.front())) {
            description["documentsFileSystem"] = {{"size", (*attributes)[NSFileSystemSize]},
                                                  {"free", (*attributes)[NSFileSystemFreeSize]}};
        }
    }
    // The screen is known only to a windowed session; a capture from the command line leaves it out.

    if (auto interfaces = host::networkInterfaces()) description["interfaces"] = host::interfacesToJSON(*interfaces);
    if (auto interface = route::defaultRouteInterface()) description["defaultRoute"] = {{"interface", *interface}};
    description["wifi"] = wifi::associationsToJSON(wifi::associations());
    description["cameras"] = v4l2::camerasToJSON(v4l2::cameras());

    // Where each block device sits (a USB disk's path runs through its USB port); links are not copied.
    nlohmann::json blockPaths = nlohmann::json::object();
    std::error_code ec;
    for (const auto& block : fs::directory_iterator("/sys/block", ec)) {
        const auto resolved = fs::canonical(block.path(), ec);
        if (!ec) blockPaths[block.path().filename().string()] = resolved.string();
    }
    description["blockDevicePaths"] = blockPaths;
    if (auto signature = host::liveHypervisorSignature()) description["hypervisorSignature"] = *signature;
    // PID 1's environment says whether the system runs in a container; only that answer is kept.
    if (auto environment = host::readDeviceFile("/proc/1/environ", 1u << 20)) {
        description["container"] = environment->rfind("container=", 0) == 0 ||
                                   environment->find(std::string("\0container=", 11)) != std::string::npos;
    }
    // A machine without cache folders in sysfs (many virtual machines): the processor's own description.
    if (!fs::exists("/sys/devices/system/cpu/cpu0/cache", ec)) {
        nlohmann::json caches = nlohmann::json::array();
        for (const auto& cache : host::liveCpuidCaches()) {
            nlohmann::json entry = {{"level", cache.level}, {"type", cache.type}, {"bytes", cache.bytes}};
            if (cache.sharedBy) entry["sharedBy"] = cache.sharedBy;
            caches.push_back(entry);
        }
        if (!caches.empty()) description["processorCaches"] = caches;
    }
    return description;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string_view(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: tavrin-capture DIR\n"
                     "Copies this machine's files that Tavrin reads into DIR and writes DIR/device.json, so that\n"
                     "`tavrin --device-root DIR` answers as this machine does. Serial numbers are left out.\n");
        return argc == 2 ? 0 : 2;
    }
    const fs::path target = argv[1];
    std::error_code ec;
    fs::create_directories(target, ec);
    if (!fs::is_directory(target, ec)) {
        std::fprintf(stderr, "tavrin-capture: %s is not a directory\n", argv[1]);
        return 1;
    }
    // The live readers answer for "/" only.
    host::setDeviceRoot("/");

    Capture capture(target);
    copyTree(capture);
    capture.write("device.json", describe().dump(2) + "\n");
    if (capture.failed()) return 1;
    std::printf("captured into %s\n", target.c_str());
    return 0;
}

// The current Wi-Fi network on Linux: nl80211 over generic netlink (libnl-genl-3) on the live root, device.json
// "wifi" under a captured one. The messages' attribute areas are parsed by hand so that the parsers can be fed
// canned bytes; libnl only carries the requests and answers.
// Attribute layout: include/uapi/linux/nl80211.h in the kernel tree.

#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "CaptiveNetwork.h"

#include "host/DeviceRoot.h"
#include "host/ProgramModule.h"
#include "host/TextEncoding.h"
#include "host/NetworkInterfaces.h"
#include "host/ReadOnce.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

// The parsers' attribute numbers are the kernel's.
static_assert(int{wifi::kAttrIfindex} == NL80211_ATTR_IFINDEX && int{wifi::kAttrIfname} == NL80211_ATTR_IFNAME &&
              int{wifi::kAttrIftype} == NL80211_ATTR_IFTYPE && int{wifi::kAttrMac} == NL80211_ATTR_MAC &&
              int{wifi::kAttrBss} == NL80211_ATTR_BSS && int{wifi::kAttrSsid} == NL80211_ATTR_SSID);
static_assert(int{wifi::kBssBssid} == NL80211_BSS_BSSID && int{wifi::kBssStatus} == NL80211_BSS_STATUS);
// The BSS status values that parseAssociatedBss compares must match the kernel's as well.
static_assert(unsigned{wifi::kBssStatusAssociated} == NL80211_BSS_STATUS_ASSOCIATED &&
              unsigned{wifi::kBssStatusIbssJoined} == NL80211_BSS_STATUS_IBSS_JOINED);

namespace wifi {
namespace {

// Walks a netlink attribute area: 16-bit length (header included), 16-bit type, payload, padded to 4 bytes.
// A truncated or malformed attribute ends the walk.
void forEachAttribute(std::string_view area, const std::function<void(unsigned short, std::string_view)>& visit) {
    // Each netlink attribute header is 4 bytes: a 16-bit length and then a 16-bit type, both read
    // with memcpy.
    constexpr size_t kHeader = 4;
    while (area.size() >= kHeader) {
        uint16_t length = 0;
        uint16_t type = 0;
        std::memcpy(&length, area.data(), 2);
        std::memcpy(&type, area.data() + 2, 2);
        if (length < kHeader || length > area.size()) return;
        // Masking with 0x3fff drops the two flag bits (nested, network byte order), so a nested
        // BSS attribute still compares equal to kAttrBss.
        visit(static_cast<unsigned short>(type & 0x3fff), area.substr(kHeader, length - kHeader));
        // Rounds the length up to a multiple of 4: 5 becomes 8, and 8 stays 8.
        const size_t aligned = (static_cast<size_t>(length) + 3u) & ~size_t{3};
        if (aligned >= area.size()) return;
        area.remove_prefix(aligned);
    }
}

// Reads the first 4 bytes in host byte order; a shorter payload gives nothing, and extra bytes are
// ignored.
std::optional<uint32_t> u32(std::string_view payload) {
    if (payload.size() < 4) return std::nullopt;
    uint32_t value = 0;
    std::memcpy(&value, payload.data(), 4);
    return value;
}

// ---- live nl80211 ----

// libnl's entry points (the generic-netlink library and the core it depends on), loaded when a machine with
// wireless hardware is first asked about its associations.
struct NlLibrary {
    nl_sock* (*socketAlloc)();
    void (*socketFree)(nl_sock*);
    int (*genlConnect)(nl_sock*);
    void (*socketEnableMsgPeek)(nl_sock*);
    int (*socketGetFd)(const nl_sock*);
    int (*genlCtrlResolve)(nl_sock*, const char*);
    nl_msg* (*msgAlloc)();
    void (*msgFree)(nl_msg*);
    void* (*genlmsgPut)(nl_msg*, uint32_t, uint32_t, int, int, int, uint8_t, uint8_t);
    int (*putU32)(nl_msg*, int, uint32_t);
    nl_cb* (*cbAlloc)(enum nl_cb_kind);
    void (*cbPut)(nl_cb*);
    int (*cbSet)(nl_cb*, enum nl_cb_type, enum nl_cb_kind, nl_recvmsg_msg_cb_t, void*);
    int (*cbErr)(nl_cb*, enum nl_cb_kind, nl_recvmsg_err_cb_t, void*);
    void* (*msgData)(const nlmsghdr*);
    nlmsghdr* (*msgHdr)(nl_msg*);
    void* (*genlmsgAttrdata)(const genlmsghdr*, int);
    int (*genlmsgAttrlen)(const genlmsghdr*, int);
    int (*sendAuto)(nl_sock*, nl_msg*);
    int (*recvmsgs)(nl_sock*, nl_cb*);
};

// The binder stops at the first symbol it cannot bind; Nl80211::open treats a null table as no
// nl80211 and gives up.
const NlLibrary* nlLibrary() {
    // Symbols are looked up through the generic-netlink library and the core library it brings in.
    return systemLibraryTable<NlLibrary>(
        "libnl-genl-3.so.200",
        [](const LoadedLibrary& l, NlLibrary& t) {
            return l.bind("nl_socket_alloc", t.socketAlloc) && l.bind("nl_socket_free", t.socketFree) &&
                   l.bind("genl_connect", t.genlConnect) &&
                   l.bind("nl_socket_enable_msg_peek", t.socketEnableMsgPeek) &&
                   l.bind("nl_socket_get_fd", t.socketGetFd) && l.bind("genl_ctrl_resolve", t.genlCtrlResolve) &&
                   l.bind("nlmsg_alloc", t.msgAlloc) && l.bind("nlmsg_free", t.msgFree) &&
                   l.bind("genlmsg_put", t.genlmsgPut) && l.bind("nla_put_u32", t.putU32) &&
                   l.bind("nl_cb_alloc", t.cbAlloc) && l.bind("nl_cb_put", t.cbPut) && l.bind("nl_cb_set", t.cbSet) &&
                   l.bind("nl_cb_err", t.cbErr) && l.bind("nlmsg_data", t.msgData) && l.bind("nlmsg_hdr", t.msgHdr) &&
                   l.bind("genlmsg_attrdata", t.genlmsgAttrdata) && l.bind("genlmsg_attrlen", t.genlmsgAttrlen) &&
                   l.bind("nl_send_auto", t.sendAuto) && l.bind("nl_recvmsgs", t.recvmsgs);
        },
        "no Wi-Fi network name is read");
}

// Each deleter goes back through the table; it only ever frees what that table's allocators
// returned, so the table is already loaded.
struct SocketDeleter {
    void operator()(nl_sock* s) const { nlLibrary()->socketFree(s); }
};
struct MessageDeleter {
    void operator()(nl_msg* m) const { nlLibrary()->msgFree(m); }
};
struct CallbackDeleter {
    void operator()(nl_cb* c) const { nlLibrary()->cbPut(c); }
};

class Nl80211 {
public:
    // The steps run in order: allocate, connect, enable peeking, set a time-out, resolve the
    // family. Any failure returns false, and socket_ frees the socket when the Nl80211 goes.
    bool open() {
        nl_ = nlLibrary();
        if (!nl_) return false;
        socket_.reset(nl_->socketAlloc());
        if (!socket_ || nl_->genlConnect(socket_.get()) < 0) return false;
        // With message peeking, libnl learns each message's size before reading it, so large
        // answers are not cut short.
        nl_->socketEnableMsgPeek(socket_.get()); // scan dumps carry large information elements
        // The kernel answers at once; the time-out only keeps a wedged socket from blocking the main thread.
        timeval timeout{1, 0};
        setsockopt(nl_->socketGetFd(socket_.get()), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Resolves the generic-netlink family id of nl80211; a negative answer means the family is
        // not registered.
        family_ = nl_->genlCtrlResolve(socket_.get(), "nl80211");
        return family_ >= 0;
    }

    // Sends one dump request and hands each answer's attribute area to onMessage. False on any error.
    bool dump(uint8_t command, std::optional<uint32_t> ifindex,
              const std::function<void(std::string_view)>& onMessage) {
        // Each dump has its own message and callback set; the unique_ptrs free both on every
        // return path.
        std::unique_ptr<nl_msg, MessageDeleter> message(nl_->msgAlloc());
        if (!message) return false;
        // NL_AUTO_PORT and NL_AUTO_SEQ leave port and sequence to libnl; the request asks for a
        // dump of the given command, with no extra header bytes.
        if (!nl_->genlmsgPut(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family_, 0, NLM_F_DUMP, command, 0))
            return false;
        // Scan and station dumps name one interface by its ifindex; the interface dump asks about
        // all of them.
        if (ifindex && nl_->putU32(message.get(), NL80211_ATTR_IFINDEX, *ifindex) < 0) return false;
        std::unique_ptr<nl_cb, CallbackDeleter> callbacks(nl_->cbAlloc(NL_CB_DEFAULT));
        if (!callbacks) return false;

        // State lives in this stack frame and reaches the callbacks as a void pointer; they only
        // run inside the recvmsgs loop below, while it still exists.
        struct State {
            const NlLibrary* nl;
            const std::function<void(std::string_view)>* onMessage;
            bool done = false;
            int error = 0;
        } state{nl_, &onMessage};
        nl_->cbSet(
            callbacks.get(), NL_CB_VALID, NL_CB_CUSTOM,
            [](nl_msg* msg, void* arg) -> int {
                auto* s = static_cast<State*>(arg);
                // Strips the netlink and generic-netlink headers and hands over only the attribute
                // area; an empty area is skipped.
                auto* header = static_cast<genlmsghdr*>(s->nl->msgData(s->nl->msgHdr(msg)));
                const auto* data = reinterpret_cast<const char*>(s->nl->genlmsgAttrdata(header, 0));
                const int length = s->nl->genlmsgAttrlen(header, 0);
                if (length > 0) (*s->onMessage)(std::string_view(data, static_cast<size_t>(length)));
                return NL_OK;
            },
            &state);
        // A dump ends with FINISH, a plain request with ACK: either way the answer is complete.
        const auto answerComplete = [](nl_msg*, void* arg) -> int {
            static_cast<State*>(arg)->done = true;
            return NL_STOP;
        };
        nl_->cbSet(callbacks.get(), NL_CB_FINISH, NL_CB_CUSTOM, answerComplete, &state);
        nl_->cbSet(callbacks.get(), NL_CB_ACK, NL_CB_CUSTOM, answerComplete, &state);
        nl_->cbErr(
            callbacks.get(), NL_CB_CUSTOM,
            [](sockaddr_nl*, nlmsgerr* err, void* arg) -> int {
                auto* s = static_cast<State*>(arg);
                // An error code of 0 is recorded as -1, so the dump still returns false.
                s->error = err->error ? err->error : -1;
                s->done = true;
                return NL_STOP;
            },
            &state);

        if (nl_->sendAuto(socket_.get(), message.get()) < 0) return false;
        // recvmsgs can return before the answer is complete, so reading repeats until FINISH, ACK
        // or an error sets done; a receive failure, including the one-second time-out, returns
        // false.
        while (!state.done) {
            if (nl_->recvmsgs(socket_.get(), callbacks.get()) < 0) return false;
        }
        return state.error == 0;
    }

private:
    const NlLibrary* nl_ = nullptr;
    std::unique_ptr<nl_sock, SocketDeleter> socket_;
    int family_ = -1;
};

std::vector<Association> liveAssociations() {
    std::vector<Association> result;
    // Every wireless device registers a wiphy; without one there is nothing to ask nl80211 (nor libnl to load).
    if (host::deviceDirectoryEntries(host::underRoot("/sys/class/ieee80211")).empty()) return result;
    Nl80211 nl;
    if (!nl.open()) return result; // no nl80211: no wireless hardware
    std::vector<InterfaceMessage> interfaces;
    // Interfaces without a name are dropped; sorting by ifindex below gives the documented order.
    nl.dump(NL80211_CMD_GET_INTERFACE, std::nullopt, [&](std::string_view attributes) {
        if (auto parsed = parseInterfaceMessage(attributes); parsed && !parsed->ifname.empty())
            interfaces.push_back(*parsed);
    });
    std::sort(interfaces.begin(), interfaces.end(),
              [](const InterfaceMessage& a, const InterfaceMessage& b) { return a.ifindex < b.ifindex; });
    for (const auto& interface : interfaces) {
        Association association{interface.ifname, interface.ssid, std::nullopt};
        // Only an interface that reports an SSID is asked for a BSSID; any other keeps neither.
        if (association.ssid) {
            nl.dump(NL80211_CMD_GET_SCAN, interface.ifindex, [&](std::string_view attributes) {
                // The first associated BSS in the scan dump wins; later ones are ignored.
                if (!association.bssid) association.bssid = parseAssociatedBss(attributes);
            });
            // The scan list may have aged out the current BSS; a managed interface's one station is its AP.
            if (!association.bssid && interface.iftype == NL80211_IFTYPE_STATION) {
                nl.dump(NL80211_CMD_GET_STATION, interface.ifindex, [&](std::string_view attributes) {
                    if (!association.bssid) association.bssid = parseStationMac(attributes);
                });
            }
        }
        result.push_back(std::move(association));
    }
    return result;
}

using host::stringMember;

// The result lists the captured wlan interfaces first, each taking its "wifi" entry if one exists,
// then any "wifi" entries left over, in JSON order. For example, interfaces [wlan0] with "wifi"
// entries [wlan1, wlan0] give wlan0 with its data, then wlan1.
std::vector<Association> capturedAssociations() {
    const auto& description = host::deviceDescription();
    std::vector<Association> listed;
    if (auto it = description.find("wifi"); it != description.end()) listed = associationsFromJSON(*it);
    std::vector<Association> result;
    // The captured interface list, as the rows that list interfaces read it.
    if (const auto interfaces = host::networkInterfaces()) {
        for (const auto& interface : *interfaces) {
            if (interface.type != "wlan") continue;
            auto match = std::find_if(listed.begin(), listed.end(),
                                      [&](const Association& a) { return a.interface == interface.name; });
            // A wlan interface with no "wifi" entry is listed as not associated.
            result.push_back(match != listed.end() ? *match : Association{interface.name, std::nullopt, std::nullopt});
        }
    }
    for (const auto& association : listed) {
        auto known = std::find_if(result.begin(), result.end(),
                                  [&](const Association& a) { return a.interface == association.interface; });
        if (known == result.end()) result.push_back(association);
    }
    return result;
}

// The layer's names of the current interface list ("wlan0" -> "en0").
std::map<std::string, std::string, std::less<>> currentLayerNames() {
    auto interfaces = host::networkInterfaces();
    return interfaces ? host::layerNames(*interfaces) : std::map<std::string, std::string, std::less<>>{};
}

// A kernel name without a layer name is returned as it is.
std::string layerName(const std::map<std::string, std::string, std::less<>>& names, const std::string& kernelName) {
    auto it = names.find(kernelName);
    return it != names.end() ? it->second : kernelName;
}

} // namespace

std::string ssidText(std::string_view raw) { return textencoding::bytesAsText(raw); }

std::optional<std::string> macText(std::string_view raw) {
    if (raw.size() != 6) return std::nullopt;
    // Each byte becomes its high nibble then its low nibble, so 0xA5 becomes "a5"; bytes are
    // separated by colons.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < 6; ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (i) text += ':';
        text += kHex[c >> 4];
        text += kHex[c & 0xf];
    }
    return text;
}

std::optional<InterfaceMessage> parseInterfaceMessage(std::string_view attributes) {
    InterfaceMessage message;
    bool haveIndex = false;
    forEachAttribute(attributes, [&](unsigned short type, std::string_view payload) {
        switch (type) {
        case kAttrIfindex:
            if (auto v = u32(payload)) {
                message.ifindex = *v;
                haveIndex = true;
            }
            break;
        // The kernel's name is NUL-terminated; only the part before the first NUL is kept.
        case kAttrIfname: message.ifname = std::string(payload.substr(0, payload.find('\0'))); break;
        case kAttrIftype: message.iftype = u32(payload); break;
        case kAttrSsid:
            // An empty SSID or one longer than 32 bytes is ignored, so the interface counts as not
            // associated.
            if (!payload.empty() && payload.size() <= 32) message.ssid = std::string(payload);
            break;
        default: break;
        }
    });
    // A message without an ifindex is rejected; liveAssociations also drops names that are empty.
    if (!haveIndex) return std::nullopt;
    return message;
}

std::optional<std::string> parseAssociatedBss(std::string_view attributes) {
    std::optional<std::string> result;
    forEachAttribute(attributes, [&](unsigned short type, std::string_view payload) {
        if (type != kAttrBss) return;
        std::optional<std::string> bssid;
        std::optional<uint32_t> status;
        forEachAttribute(payload, [&](unsigned short inner, std::string_view value) {
            // macText rejects any length other than 6, so an odd-sized BSSID leaves bssid empty.
            if (inner == kBssBssid) bssid = macText(value);
            if (inner == kBssStatus) status = u32(value);
        });
        // Only an associated or IBSS-joined BSS counts; one that is merely authenticated is passed
        // over.
        if (bssid && status && (*status == kBssStatusAssociated || *status == kBssStatusIbssJoined)) result = bssid;
    });
    return result;
}

std::optional<std::string> parseStationMac(std::string_view attributes) {
    std::optional<std::string> result;
    forEachAttribute(attributes, [&](unsigned short type, std::string_view payload) {
        // If a message held several MAC attributes, the last one would win.
        if (type == kAttrMac) result = macText(payload);
    });
    return result;
}

std::vector<Association> associationsFromJSON(const nlohmann::json& array) {
    std::vector<Association> result;
    if (!array.is_array()) return result;
    for (const auto& entry : array) {
        if (!entry.is_object()) continue;
        auto interface = stringMember(entry, "interface");
        // An entry without an interface name, or whose name is empty, is skipped.
        if (!interface || interface->empty()) continue;
        Association association{*interface, stringMember(entry, "ssid"), std::nullopt};
        // An empty SSID reads as not associated.
        if (association.ssid && association.ssid->empty()) association.ssid.reset();
        if (auto bssid = stringMember(entry, "bssid")) {
            // Only a well-formed hardware address is passed on, in the lowercase form.
            std::string lower;
            // Uppercase hex letters become lowercase: "AA:BB:CC:00:11:22" becomes
            // "aa:bb:cc:00:11:22".
            for (char c : *bssid) lower += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
            bool wellFormed = lower.size() == 17;
            for (size_t i = 0; wellFormed && i < lower.size(); ++i) {
                const char c = lower[i];
                // The text must be 17 characters long, with colons at positions 2, 5, 8, 11 and 14
                // and hex digits everywhere else.
                wellFormed = (i % 3 == 2) ? c == ':' : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
            }
            // A malformed BSSID is dropped, but the entry itself is kept.
            if (wellFormed) association.bssid = lower;
        }
        result.push_back(std::move(association));
    }
    return result;
}

nlohmann::json associationsToJSON(const std::vector<Association>& associations) {
    auto array = nlohmann::json::array();
    for (const auto& a : associations) {
        nlohmann::json entry = {{"interface", a.interface}};
        // The SSID is written as display text, so escaped bytes read back as their \xNN text, not
        // as the raw bytes.
        if (a.ssid) entry["ssid"] = ssidText(*a.ssid);
        if (a.bssid) entry["bssid"] = *a.bssid;
        array.push_back(std::move(entry));
    }
    return array;
}

std::vector<Association> associations() {
    // The SSID and BSSID rows of one catalogue build ask twice each: one reading per host::ReadOnceScope.
    static const char key = 0;
    // The address of key identifies this reading, so each host::ReadOnceScope asks the kernel or
    // device.json only once.
    return host::ReadOnceScope::reading<std::vector<Association>>(
        &key, [] { return host::deviceRootIsLive() ? liveAssociations() : capturedAssociations(); });
}

} // namespace wifi

std::optional<std::vector<std::string>> CNCopySupportedInterfaces() {
    const auto all = wifi::associations();
    // Without any wireless interface the answer is nothing, not an empty list.
    if (all.empty()) return std::nullopt;
    const auto names = wifi::currentLayerNames();
    std::vector<std::string> result;
    for (const auto& a : all) result.push_back(wifi::layerName(names, a.interface));
    return result;
}

std::optional<CNNetworkInfo> CNCopyCurrentNetworkInfo(std::string_view interfaceName) {
    const auto names = wifi::currentLayerNames();
    for (const auto& a : wifi::associations()) {
        // Matching uses layer names, so callers pass the names that CNCopySupportedInterfaces
        // returns.
        if (wifi::layerName(names, a.interface) != interfaceName) continue;
        // The first interface that matches decides: without an SSID it gives nothing, even if a
        // later entry has the same name.
        if (!a.ssid) return std::nullopt;
        CNNetworkInfo info{{kCNNetworkInfoKeySSID, wifi::ssidText(*a.ssid)}};
        if (a.bssid) info[kCNNetworkInfoKeyBSSID] = *a.bssid;
        return info;
    }
    return std::nullopt;
}

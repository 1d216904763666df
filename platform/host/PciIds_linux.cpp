// PCI device names from the system's PCI ID database (pci.ids, the list lspci names devices from). A lookup reads
// the list in small pieces from the start and stops at the end of the one vendor's block, so that naming a card
// takes a fraction of a millisecond, where building a table of the whole list would take tens. The list is this
// system's knowledge, not the machine's: it is read from here for a captured device too.
//
// Format: "vvvv  Vendor name" at the start of a line, its devices below it as "\tdddd  Device name", their
// subsystems as "\t\tssss ssss  Subsystem name"; "#" starts a comment; the device classes ("C cc  Class") follow
// the vendors. IDs are four hexadecimal digits, lowercase in the list.
#include "MachineFacts.h"

#include "DebugLog.h"
#include "Numbers.h"
#include "SystemFiles.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace host {
namespace {

// Where Debian (the pci.ids package) and the hwdata-based distributions keep the list.
constexpr const char* kSystemLists[] = {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"};
constexpr size_t kPieceBytes = 64 * 1024;
constexpr size_t kMaxLineBytes = 4096; // a longer line is no entry of the list

// The name after "xxxx  " when the line (without its leading tabs) starts with the given ID; nothing otherwise.
std::optional<std::string_view> namedEntry(std::string_view line, uint16_t id) {
    if (line.size() < 7 || line[4] != ' ' || line[5] != ' ' || parseWholeNumber<uint16_t>(line.substr(0, 4), 16) != id)
        return std::nullopt;
    const std::string_view name = trimSpaces(line.substr(6));
    if (name.empty()) return std::nullopt;
    return name;
}

// The list read in pieces of kPieceBytes into one buffer, opened without blocking and only when it is a regular
// file: a FIFO or device named like the list cannot stall the report.
class PieceReader {
public:
    explicit PieceReader(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), buffer_(kPieceBytes) {
        struct stat status {};
        if (fd_ && (::fstat(fd_.get(), &status) != 0 || !S_ISREG(status.st_mode))) {
            fd_ = UniqueFd();
            errno = EINVAL;
        }
    }
    bool opened() const { return static_cast<bool>(fd_); }
    bool failed() const { return failed_; }

    // The next piece, after the last `keep` bytes of the one before (which the piece then starts with); empty at
    // the end of the file or after a failed read.
    std::string_view next(size_t keep = 0) {
        keep = std::min(keep, length_);
        std::memmove(buffer_.data(), buffer_.data() + length_ - keep, keep);
        length_ = keep;
        while (fd_) {
            const ssize_t got = ::read(fd_.get(), buffer_.data() + keep, buffer_.size() - keep);
            if (got > 0) {
                length_ = keep + static_cast<size_t>(got);
                return {buffer_.data(), length_};
            }
            if (got < 0 && errno == EINTR) continue;
            failed_ = got < 0;
            break;
        }
        return {};
    }

private:
    UniqueFd fd_;
    std::vector<char> buffer_;
    size_t length_ = 0;
    bool failed_ = false;
};

// Calls visit for each line of the text that starts with first and goes on with the reader's pieces, until visit
// returns false. Lines longer than kMaxLineBytes are passed over; a last line without its line break counts.
template <typename Visit>
void forEachLine(std::string_view first, PieceReader& reader, Visit visit) {
    std::string partial; // the start of a line that runs on into the next piece
    bool overlong = false;
    auto lineDone = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return visit(line);
    };
    for (std::string_view piece = first; !piece.empty(); piece = reader.next()) {
        while (!piece.empty()) {
            const size_t end = piece.find('\n');
            const std::string_view part = piece.substr(0, end);
            if (end == std::string_view::npos) {
                if (!overlong && partial.size() + part.size() <= kMaxLineBytes) {
                    partial.append(part);
                } else {
                    overlong = true;
                    partial.clear();
                }
                break;
            }
            piece.remove_prefix(end + 1);
            if (overlong || partial.size() + part.size() > kMaxLineBytes) {
                overlong = false;
                partial.clear();
                continue;
            }
            bool goOn = true;
            if (partial.empty()) {
                goOn = lineDone(part);
            } else {
                partial.append(part);
                goOn = lineDone(partial);
                partial.clear();
            }
            if (!goOn) return;
        }
    }
    if (!partial.empty() && !overlong) lineDone(partial);
}

} // namespace

std::optional<std::string> pciDeviceNameIn(const std::filesystem::path& list, uint16_t vendor, uint16_t device) {
    PieceReader reader(list);
    if (!reader.opened()) {
        const int error = errno;
        debugLog([&] { return "PCI names: " + list.string() + " cannot be read: " + std::strerror(error); });
        return std::nullopt;
    }
    // The vendor's line is found by searching the pieces for "\nvvvv  " (the list writes its IDs in lowercase),
    // each piece starting with the end of the one before; only from there on is the text taken line by line.
    char needle[8];
    std::snprintf(needle, sizeof needle, "\n%04x  ", static_cast<unsigned>(vendor));
    const std::string_view wanted(needle, 7);
    std::string_view fromVendor;
    std::string_view piece = reader.next();
    if (auto found = namedEntry(piece.substr(0, piece.find('\n')), vendor)) fromVendor = piece; // the first line
    while (!piece.empty() && fromVendor.empty()) {
        if (const size_t at = piece.find(wanted); at != std::string_view::npos) {
            fromVendor = piece.substr(at + 1);
            break;
        }
        piece = reader.next(wanted.size() - 1);
    }
    std::optional<std::string> vendorName;
    std::optional<std::string> name;
    forEachLine(fromVendor, reader, [&](std::string_view line) {
        if (!vendorName) {
            if (auto found = namedEntry(line, vendor)) {
                vendorName = std::string(*found);
                return true;
            }
            return false; // the vendor's line without a name
        }
        if (line.empty() || line.front() == '#') return true;
        if (line.front() != '\t') return false; // the next vendor, or the classes: the device is not listed
        if (line.size() > 1 && line[1] == '\t') return true; // a subsystem
        if (auto found = namedEntry(line.substr(1), device)) {
            name = *vendorName + " " + std::string(*found);
            return false;
        }
        return true;
    });
    if (reader.failed()) {
        const int error = errno;
        debugLog([&] { return "PCI names: reading " + list.string() + " failed: " + std::strerror(error); });
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> pciDeviceName(uint16_t vendor, uint16_t device) {
    // Looked up once per process and device: the windowed application completes its facts again when a late
    // record arrives.
    static std::mutex mutex;
    static std::map<std::pair<uint16_t, uint16_t>, std::optional<std::string>> known;
    std::lock_guard lock(mutex);
    const auto found = known.find({vendor, device});
    if (found != known.end()) return found->second;
    std::optional<std::string> name;
    bool listed = false;
    for (const char* list : kSystemLists) {
        struct stat status {};
        if (::stat(list, &status) != 0) continue;
        listed = true;
        name = pciDeviceNameIn(list, vendor, device);
        break;
    }
    if (!listed) debugLog([] { return std::string("PCI names: no pci.ids in /usr/share/misc or /usr/share/hwdata"); });
    known.emplace(std::pair{vendor, device}, name);
    return name;
}

} // namespace host

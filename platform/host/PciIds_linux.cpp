// PCI device names from the system's PCI ID database (pci.ids, through libpci). Only the name list is used: no
// bus is scanned and no access method is chosen, so the lookup works for the IDs of a captured device as well.
// libpci and the list are loaded on the first lookup and kept for the life of the process: a run that names no
// graphics card maps neither.
#include "MachineFacts.h"

#include "ProgramModule.h"

extern "C" {
#include <pci/pci.h>
}

#include <cstdarg>
#include <memory>
#include <mutex>

namespace host {
namespace {

// libpci reports a missing or unreadable list as a warning; the name is then simply unknown.
void quietWarning(char*, ...) {}

struct PciLibrary {
    pci_access* (*alloc)();
    void (*cleanup)(pci_access*);
    char* (*lookupName)(pci_access*, char*, int, int, ...);
};

const PciLibrary* pciLibrary() {
    return systemLibraryTable<PciLibrary>(
        "libpci.so.3",
        [](const LoadedLibrary& l, PciLibrary& t) {
            return l.bind("pci_alloc", t.alloc) && l.bind("pci_cleanup", t.cleanup) &&
                   l.bind("pci_lookup_name", t.lookupName);
        },
        "graphics cards are not named from the PCI ID database");
}

struct PciAccessRelease {
    void operator()(pci_access* access) const { pciLibrary()->cleanup(access); }
};

std::mutex& lookupMutex() {
    static std::mutex m;
    return m;
}

pci_access* access() {
    static std::unique_ptr<pci_access, PciAccessRelease> shared = [] {
        const PciLibrary* pci = pciLibrary();
        std::unique_ptr<pci_access, PciAccessRelease> created(pci ? pci->alloc() : nullptr);
        if (created) {
            created->warning = quietWarning;
            created->debug = quietWarning;
        }
        return created;
    }();
    return shared.get();
}

} // namespace

std::optional<std::string> pciDeviceName(uint16_t vendor, uint16_t device) {
    std::lock_guard lock(lookupMutex());
    pci_access* pci = access();
    if (!pci) return std::nullopt;
    char buffer[256] = {};
    const char* name = pciLibrary()->lookupName(
        pci, buffer, sizeof buffer, PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE | PCI_LOOKUP_NO_NUMBERS | PCI_LOOKUP_NO_HWDB,
        static_cast<int>(vendor), static_cast<int>(device));
    if (!name || !*name) return std::nullopt;
    return std::string(name);
}

} // namespace host

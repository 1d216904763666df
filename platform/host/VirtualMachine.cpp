// The names of virtual machines, as tables: the DMI strings each hypervisor's firmware writes (QEMU's SMBIOS
// defaults, VMware's, Hyper-V's, VirtualBox's, Xen's, and the clouds'), the device-tree boards that only exist
// inside a hypervisor, and the CPUID signatures the hypervisors publish for their guests.
#include "VirtualMachine.h"

#include <algorithm>

namespace host {
namespace {

struct DmiMachine {
    std::string_view sysVendor;   // exact, or empty for any
    std::string_view productName; // exact, or empty for any
    std::string_view name;
    bool productIsType = false; // the product name is an instance type: "Amazon EC2 instance (m5.large)"
};
// clang-format off
constexpr DmiMachine kDmiMachines[] = {
    {"QEMU", "", "QEMU/KVM virtual machine"},
    {"Red Hat", "KVM", "QEMU/KVM virtual machine"},
    {"", "KVM", "QEMU/KVM virtual machine"},
    {"VMware, Inc.", "", "VMware virtual machine"},
    {"Microsoft Corporation", "Virtual Machine", "Hyper-V virtual machine"},
    {"innotek GmbH", "", "VirtualBox virtual machine"},
    {"Oracle Corporation", "VirtualBox", "VirtualBox virtual machine"},
    {"Xen", "", "Xen virtual machine"},
    {"Amazon EC2", "", "Amazon EC2 instance", true},
    {"Google", "Google Compute Engine", "Google Compute Engine virtual machine"},
    {"Parallels Software International Inc.", "", "Parallels virtual machine"},
    {"Parallels International GmbH.", "", "Parallels virtual machine"},
    {"Apple Inc.", "Apple Virtualization Generic Platform", "Apple Virtualization virtual machine"},
    {"Bochs", "", "Bochs virtual machine"},
    {"BHYVE", "", "bhyve virtual machine"},
    {"DigitalOcean", "Droplet", "DigitalOcean Droplet"},
    {"OpenStack Foundation", "OpenStack Nova", "OpenStack virtual machine"},
};
// clang-format on

struct NamedSignature {
    std::string_view signature; // without trailing zero bytes or spaces
    std::string_view name;
};
constexpr NamedSignature kSignatures[] = {
    {"KVMKVMKVM", "QEMU/KVM virtual machine"},     {"TCGTCGTCGTCG", "QEMU virtual machine"},
    {"Microsoft Hv", "Hyper-V virtual machine"},   {"VMwareVMware", "VMware virtual machine"},
    {"XenVMMXenVMM", "Xen virtual machine"},       {"VBoxVBoxVBox", "VirtualBox virtual machine"},
    {" lrpepyh  vr", "Parallels virtual machine"}, {"bhyve bhyve", "bhyve virtual machine"},
    {"ACRNACRNACRN", "ACRN virtual machine"},      {"QNXQVMBSQG", "QNX virtual machine"},
    {"Linux KVM Hv", "QEMU/KVM virtual machine"},
};

struct NamedHypervisorType {
    std::string_view type;
    std::string_view name;
};
constexpr NamedHypervisorType kHypervisorTypes[] = {{"xen", "Xen virtual machine"}};

// Boards that exist only inside a hypervisor.
constexpr std::string_view kVirtualBoards[] = {"linux,dummy-virt"};

} // namespace

std::optional<std::string> virtualMachineFromDmi(std::string_view sysVendor, std::string_view productName) {
    for (const auto& row : kDmiMachines) {
        if (!row.sysVendor.empty() && row.sysVendor != sysVendor) continue;
        if (!row.productName.empty() && row.productName != productName) continue;
        std::string name(row.name);
        if (row.productIsType && !productName.empty()) name += " (" + std::string(productName) + ")";
        return name;
    }
    return std::nullopt;
}

std::optional<std::string> virtualMachineFromDeviceTree(const std::vector<std::string>& compatible) {
    for (const auto& entry : compatible)
        if (std::find(std::begin(kVirtualBoards), std::end(kVirtualBoards), entry) != std::end(kVirtualBoards))
            return "virtual machine (" + entry + ")";
    return std::nullopt;
}

std::optional<std::string> virtualMachineFromHypervisorType(std::string_view type) {
    for (const auto& row : kHypervisorTypes)
        if (row.type == type) return std::string(row.name);
    return std::nullopt;
}

std::optional<std::string> virtualMachineFromSignature(std::string_view signature) {
    while (!signature.empty() && (signature.back() == '\0' || signature.back() == ' ')) signature.remove_suffix(1);
    for (const auto& row : kSignatures)
        if (row.signature == signature) return std::string(row.name);
    return std::nullopt;
}

} // namespace host

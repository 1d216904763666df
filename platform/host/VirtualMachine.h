// Whether the machine is a virtual one, and whose: named from the firmware's DMI strings, the device tree, the
// hypervisor directory of sysfs, or the processor's hypervisor signature (CPUID leaf 0x40000000), in that order.
// The parsers take the texts; machineFacts() (MachineFacts_linux.cpp) finds them under the device root.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// "QEMU/KVM virtual machine", "Amazon EC2 instance (m5.large)"; nothing when the DMI strings name no hypervisor.
std::optional<std::string> virtualMachineFromDmi(std::string_view sysVendor, std::string_view productName);
// "virtual machine (linux,dummy-virt)" for a board made up by a hypervisor; nothing for real boards.
std::optional<std::string> virtualMachineFromDeviceTree(const std::vector<std::string>& compatible);
// /sys/hypervisor/type ("xen") -> "Xen virtual machine".
std::optional<std::string> virtualMachineFromHypervisorType(std::string_view type);
// The twelve-byte CPUID signature ("KVMKVMKVM\0\0\0", "Microsoft Hv") -> the hypervisor's machine name; trailing
// zero bytes and spaces do not count.
std::optional<std::string> virtualMachineFromSignature(std::string_view signature);
// What a machine with the cpuinfo hypervisor flag and no better source is called.
inline constexpr std::string_view kUnnamedVirtualMachine = "Virtual machine";

// The live processor's hypervisor signature; nothing on bare metal, without CPUID, or on other architectures.
std::optional<std::string> liveHypervisorSignature();

} // namespace host

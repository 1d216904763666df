// Process and machine facts: physical memory, the processors this process may run on, the system's running time.
// Live system calls on "/"; on a captured device, its device.json and files under the device root.
#pragma once

#include <cstdint>

class NSProcessInfo {
public:
    static NSProcessInfo& processInfo();

    // Bytes of physical memory; 0 when unknown.
    unsigned long long physicalMemory() const;
    // Processors this process may be scheduled on (its CPU affinity); 0 when unknown.
    unsigned long activeProcessorCount() const;
    // Seconds since boot without the time spent suspended; 0 when unknown.
    double systemUptime() const;
};

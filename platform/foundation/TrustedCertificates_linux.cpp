/*
 * Finds the system certificate file, which tests may replace through a path guarded by a mutex. It
 * also checks that the file holds at least one PEM certificate.
 */
#include "TrustedCertificates.h"

#include <fstream>
#include <mutex>
#include <string>

namespace {

std::mutex overrideMutex;
std::filesystem::path systemFileOverride;

} // namespace

std::filesystem::path TrustedCertificatesSystemFile() {
    std::lock_guard lock(overrideMutex);
    return systemFileOverride.empty() ? std::filesystem::path("/etc/ssl/certs/ca-certificates.crt")
                                      : systemFileOverride;
}

bool TrustedCertificatesSystemFilePresent() {
    std::ifstream in(TrustedCertificatesSystemFile(), std::ios::binary);
    // A missing or unreadable file ends the loop at once and counts as absent.
    for (std::string line; in && std::getline(in, line);) {
        if (line.starts_with("-----BEGIN CERTIFICATE-----")) return true;
    }
    return false;
}

void TrustedCertificatesSetSystemFileForTesting(const std::filesystem::path& file) {
    std::lock_guard lock(overrideMutex);
    systemFileOverride = file;
}

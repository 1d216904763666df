// The system's store of trusted certificates, which every HTTPS and SMTP-over-TLS transfer verifies servers
// against unless Settings "caFile" names another file. Debian's ca-certificates package provides it; a minimal
// system may have none, and then no server can be verified at all: the transfers say so in words a user can act on.
#pragma once

#include <filesystem>
#include <string_view>

inline constexpr std::string_view kNoTrustedCertificatesMessage =
    "no trusted certificates on this system (install ca-certificates)";

// The file of the system's trusted certificates (/etc/ssl/certs/ca-certificates.crt).
std::filesystem::path TrustedCertificatesSystemFile();

// Whether that file can be read and holds at least one certificate.
bool TrustedCertificatesSystemFilePresent();

// Tests stand in another file for the system's; an empty path restores the system's.
void TrustedCertificatesSetSystemFileForTesting(const std::filesystem::path& file);

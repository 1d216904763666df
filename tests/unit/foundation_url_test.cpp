// URL parts: the host and port the loader looks up before a transfer.
#include "foundation/NSURL.h"

#include <gtest/gtest.h>

namespace {

TEST(URLParts, HostAndPort) {
    struct Case {
        const char* text;
        std::string host;
        std::optional<int> port;
    };
    const Case cases[] = {
        {"https://update.tavrin.example/tavrinios/", "update.tavrin.example", std::nullopt},
        {"https://127.0.0.1:8443/x?y#z", "127.0.0.1", 8443},
        {"https://user:secret@host.example:443/", "host.example", 443},
        {"https://[::1]:9/", "::1", 9},
        {"https://[::1]/", "::1", std::nullopt},
        {"https://host.example:0/", "host.example", std::nullopt},
        {"https://host.example:65536/", "host.example", std::nullopt},
        {"https://host.example:12ab/", "host.example", std::nullopt},
        {"https://host.example:/", "host.example", std::nullopt},
        {"mailto:someone@host.example", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = NSURL::URLWithString(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->port(), c.port) << c.text;
    }
}

} // namespace

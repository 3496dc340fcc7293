#include "update/address_rule.hpp"

#include <gtest/gtest.h>

namespace kivo::update {
namespace {

TEST(AddressRule, OneTableForEveryAddress) {
    struct Case {
        const char* url;
        const char* scheme;  // null: refused
    };
    const Case cases[] = {
        {"https://kivo.app/latest.json", "https"},
        {"HTTPS://kivo.app/latest.json", "https"},
        {"https://example.test:8443/k/Kivo.AppImage", "https"},
        {"http://127.0.0.1:8080/latest.json", "http"},
        {"http://localhost:8080/latest.json", "http"},
        {"HTTP://LOCALHOST:8080/latest.json", "http"},
        // Loopback without an explicit port.
        {"http://127.0.0.1/latest.json", nullptr},
        {"http://localhost/latest.json", nullptr},
        // User-info in any form, on either scheme.
        {"http://127.0.0.1:x@evil.test/", nullptr},
        {"http://user:pw@127.0.0.1:8080/", nullptr},
        {"http://user@localhost:8080/", nullptr},
        {"https://user@kivo.app/latest.json", nullptr},
        {"https://:pw@kivo.app/latest.json", nullptr},
        {"https://@kivo.app/latest.json", nullptr},
        // Plain http to any other host, including ones that begin like loopback.
        {"http://127.0.0.1.evil.test:80/", nullptr},
        {"http://localhost.evil.test:8080/", nullptr},
        {"http://127.0.0.2:8080/", nullptr},
        {"http://kivo.app/latest.json", nullptr},
        // Other schemes and things that are not addresses.
        {"file:///etc/passwd", nullptr},
        {"file:", nullptr},
        {"ftp://kivo.app/latest.json", nullptr},
        {"-K x", nullptr},
        {"kivo.app/latest.json", nullptr},
        {"", nullptr},
        {"https://", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The use must not alter the verdict or the scheme, only the wording of a refusal.
        const auto manifest = check_address(c.url, AddressOf::Manifest);
        const auto installer = check_address(c.url, AddressOf::Installer);
        if (c.scheme) {
            // Fatal, because the next line reads the value.
            ASSERT_TRUE(manifest.has_value()) << manifest.error().full();
            EXPECT_EQ(manifest->scheme, c.scheme);
            ASSERT_TRUE(installer.has_value());
            EXPECT_EQ(installer->scheme, c.scheme);
        } else {
            ASSERT_FALSE(manifest.has_value()) << manifest->url;
            // The whole sentence is compared, so even an empty or malformed address gets this
            // message and not one about parsing.
            EXPECT_EQ(manifest.error().full(), "the update address isn't served over HTTPS");
            ASSERT_FALSE(installer.has_value());
            EXPECT_EQ(installer.error().full(), "the installer isn't served over HTTPS");
        }
    }
}

TEST(AddressRule, FetchesTheAddressAsParsed) {
    const auto checked = check_address("HTTPS://Kivo.App/latest.json", AddressOf::Manifest);
    ASSERT_TRUE(checked.has_value());
    // The scheme is lowered while the host keeps its capitals, so the url returned can differ from
    // the text passed in.
    EXPECT_EQ(checked->url, "https://Kivo.App/latest.json");
}

}  // namespace
}  // namespace kivo::update

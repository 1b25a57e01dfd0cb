// TLS 1.2 is the floor of every request, even where the system's OpenSSL policy still speaks
// TLS 1.0 and 1.1: this executable runs under such a policy (LegacyTlsPolicy.cnf, set by ctest).
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "tests/web/WebFixture.h"

namespace {

using platform::web::WebRequestResult;
using web_test::PackagePath;

// The security level a client of this process starts with; TLS 1.0 and 1.1 need level 0.
int ClientSecurityLevel() {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                              &SSL_CTX_free);
    return context ? SSL_CTX_get_security_level(context.get()) : -1;
}

class LegacyTlsTest : public web_test::WebFixture {};

TEST_F(LegacyTlsTest, AServerThatSpeaksOnlyTls11IsRefused) {
    ASSERT_EQ(ClientSecurityLevel(), 0) << "the process must run under LegacyTlsPolicy.cnf (OPENSSL_CONF), "
                                           "as ctest runs it; otherwise OpenSSL itself refuses TLS 1.1";
    tools::devserver::DevServerOptions options;
    options.LegacyTlsOnly = true;
    ServeWith(std::move(options));
    auto failure = FailureOf(Client().GetAsync(Url(PackagePath)));

    ASSERT_TRUE(failure.has_value()) << "a TLS 1.1 connection was accepted";
    EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(failure->ResponseHeaders().has_value());
    EXPECT_NE(failure->Error().find("protocol version"), std::string::npos) << failure->Error();
    EXPECT_EQ(_server->RequestCount(PackagePath), 0u);
}

}  // namespace

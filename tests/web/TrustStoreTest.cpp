// Which authorities a request trusts: a bundle, when set, is all of them. The system's store is
// stood in for by a hashed folder the test makes (WebSettings::SystemCaFolder), so the machine's
// own store is never touched.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/web/WebFixture.h"
#include "tools/launcher-devserver/ServerIdentity.h"

namespace {

using platform::web::WebRequestResult;
using platform::web::WebSettings;
using web_test::PackagePath;

// Lays the authority out as OpenSSL's hashed folders are: a file named by the hash of its
// subject, which is how a verifier finds an issuer there.
std::filesystem::path HashedFolderOf(const std::filesystem::path& folder, const std::string& authorityPem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> memory(
        BIO_new_mem_buf(authorityPem.data(), static_cast<int>(authorityPem.size())), &BIO_free);
    tools::devserver::CertificatePtr authority{PEM_read_bio_X509(memory.get(), nullptr, nullptr, nullptr)};
    if (!authority) throw std::runtime_error("the authority is not a PEM certificate");
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(authority.get()));
    testing_support::WriteFile(folder / name, authorityPem);
    return folder;
}

class TrustStoreTest : public web_test::WebFixture {};

// A root the device trusts (one a TLS-inspection proxy installed, or a public authority that
// issued a certificate wrongly) signs the server: only a request without a bundle may accept it.
TEST_F(TrustStoreTest, ABundleIsAllThatIsTrusted) {
    struct Case {
        const char* Name;
        std::filesystem::path Bundle;
        bool Trusted;
    };
    Serve();
    const auto systemFolder = HashedFolderOf(Root() / "system-authorities", _server->TrustPem());
    const auto otherAuthority = Root() / "other-authority.pem";
    testing_support::WriteFile(otherAuthority,
                               tools::devserver::MakeLocalIdentity("other authority").TrustPem);

    for (const auto& [name, bundle, trusted] :
         {Case{"NoBundle", {}, true}, Case{"BundleOfTheServersAuthority", Root() / "ca.pem", true},
          Case{"BundleOfAnotherAuthority", otherAuthority, false}}) {
        WebSettings settings = TrustingSettings();
        settings.CaBundle = bundle;
        settings.SystemCaFolder = systemFolder;
        auto failure = FailureOf(Client(settings).GetAsync(Url(PackagePath)));
        EXPECT_EQ(!failure.has_value(), trusted) << name;
        if (!failure) continue;
        EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError) << name;
        EXPECT_NE(failure->Error().find("certificate"), std::string::npos)
            << name << ": " << failure->Error();
    }
    EXPECT_EQ(_server->RequestCount(PackagePath), 2u);
}

}  // namespace

/*
 * Builds the OpenSSL client context for one host and puts a refused certificate into words. The
 * context is filled in order: protocol floor, peer verification, authorities, expected host. The
 * first step that fails ends the build with a null result and a text in `error`. Once a handshake
 * has failed, the refusal text is read back from the connection's own SSL object, so the two entry
 * points share no state.
 */
#include "platform/websocket/TlsContext.h"

#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <asio/ip/address.hpp>
#include <system_error>

namespace platform::websocket {

namespace {

// Uses the error-code overload, so a DNS name gives false instead of an exception.
bool IsIpAddress(const std::string& host) {
    asio::error_code notAnAddress;
    asio::ip::make_address(host, notAnAddress);
    return !notAnAddress;
}

// Stores the expected name in the context's parameters, which each SSL object made from it
// inherits, so OpenSSL checks the name during the handshake.
bool ExpectHost(SSL_CTX* context, const std::string& host) {
    X509_VERIFY_PARAM* parameters = SSL_CTX_get0_param(context);
    if (IsIpAddress(host)) return X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) == 1;
    // A whole-label wildcard such as *.example.com still matches; a partial one such as
    // w*.example.com does not.
    X509_VERIFY_PARAM_set_hostflags(parameters, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size()) == 1;
}

void Trust(asio::ssl::context& context, const std::filesystem::path& caBundle, std::string& error) {
    try {
        if (caBundle.empty()) {
            context.set_default_verify_paths();
        } else {
            context.load_verify_file(caBundle.string());
        }
    } catch (const std::system_error& failure) {
        error = caBundle.empty()
                    ? "cannot load the system's certificate store: " + std::string(failure.what())
                    : "cannot read the CA bundle \"" + caBundle.string() + "\": " + failure.what();
    }
}

}  // namespace

std::shared_ptr<asio::ssl::context> MakeClientTlsContext(const std::string& host,
                                                         const std::filesystem::path& caBundle,
                                                         std::string& error) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    if (SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION) != 1) {
        error = "cannot require TLS 1.2";
        return nullptr;
    }
    context->set_verify_mode(asio::ssl::verify_peer);
    Trust(*context, caBundle, error);
    // Trust() reports only through `error`, so the caller must pass it in empty: leftover text
    // would count as a failure here.
    if (!error.empty()) return nullptr;
    if (!ExpectHost(context->native_handle(), host)) {
        error = "cannot verify certificates against the host \"" + host + "\"";
        return nullptr;
    }
    return context;
}

std::string CertificateRefusal(const std::string& host, const SSL* ssl) {
    const long verification = SSL_get_verify_result(ssl);
    if (verification == X509_V_OK) return {};
    return "the certificate of " + host + " was refused: " + X509_verify_cert_error_string(verification);
}

}  // namespace platform::websocket

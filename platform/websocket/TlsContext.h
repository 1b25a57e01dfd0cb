// TlsContext: the TLS settings of one wss:// connection, and the text of a failed handshake.
//
// MakeClientTlsContext() makes a client context for TLS 1.2 or later that verifies the peer:
// its chain against `caBundle` alone when set (a PEM file of authorities), otherwise against the
// system's default store; and its certificate against `host`, as a DNS name without partial
// wildcards, or as an IP address when `host` is one (a certificate names those in its IP
// entries, never in its DNS ones). On success returns the context; on failure (an unreadable or
// empty CA bundle, a store OpenSSL refuses) returns null and sets `error` naming the cause.
// CertificateRefusal() says why the peer's certificate on `ssl` was refused, with OpenSSL's
// verification result; when verification has not failed (no handshake yet, another cause)
// returns an empty text. Internal to the transport: the asio headers it needs build
// as C++17 only.
#pragma once

#include <openssl/ssl.h>

#include <asio/ssl/context.hpp>
#include <filesystem>
#include <memory>
#include <string>

namespace platform::websocket {

std::shared_ptr<asio::ssl::context> MakeClientTlsContext(const std::string& host,
                                                         const std::filesystem::path& caBundle,
                                                         std::string& error);

std::string CertificateRefusal(const std::string& host, const SSL* ssl);

}  // namespace platform::websocket

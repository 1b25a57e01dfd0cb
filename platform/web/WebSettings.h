// WebSettings: the limits and trust of every web request, set once when the client is made.
//
// Timeouts turn a request that hangs into a connection error so the caller's retry can act:
//   ConnectTimeout  connecting, including the TLS handshake;
//   StallTime and StallBytesPerSecond: once the request has gone out, it fails when fewer
//                   than StallBytesPerSecond bytes per second moved during the last StallTime
//                   (a silent or dripping server; bytes in either direction count, and the
//                   wait for the answer counts as well). The web layer checks this itself on
//                   every pump, so a stalled attempt ends at most a pump interval (50 ms more
//                   while bytes still trickled) after its window ran out;
//   Deadline        the whole attempt, from start to the last byte, of Api and Report requests;
//   ContentDeadline the same for Content requests; unset (the default), a package download has
//                   no total limit, since a large one on a slow link may take as long as it
//                   needs while it keeps moving: the stall rule bounds a hang.
// Body caps bound the memory one response may take, per kind of request: a body that grows
// past its cap fails as a data processing error (checked as bytes arrive, since a chunked body
// announces no length). The body of an error response (status 400 or above) is kept only to
// ErrorTextCap (WebRequestException.h) or its cap, whichever is smaller, and past that cut
// rather than failed: the request stays a protocol error.
// Trust: peers are always verified, over TLS 1.2 or later only, whatever the system's TLS policy
// allows. CaBundle, when set, is the whole of what is trusted: a PEM file (a private authority,
// a test server) that replaces the system's store, whose authorities are then not consulted at
// all, so a root added to the device (a TLS-inspection proxy's) or a certificate wrongly issued
// by a public authority cannot stand in for the version service. Unset, the system's store is
// trusted: libcurl's built-in bundle file and folder (SystemCaFolder may stand in for the folder).
// AllowPlainWebSocket lets the web-socket client open ws:// addresses, for development against a
// local server; off, only wss:// is accepted. The web-socket client gets CaBundle and
// AllowPlainWebSocket from here (see WebSocketSettings), so both clients trust the same
// authorities. DataFolder is the only place a file:// location may point into; empty, no file://
// location is allowed.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>

#include "platform/json/SettingKey.h"

namespace platform::web {

// The kinds of request whose bodies are capped separately.
enum class RequestKind {
    Api,      // service answers: small JSON texts
    Content,  // code packages and data files
    Report,   // remote log reports, whose answers are ignored
};

inline constexpr std::size_t RequestKindCount = 3;

struct WebSettings {
    std::chrono::milliseconds ConnectTimeout{15'000};
    std::chrono::seconds StallTime{30};
    long StallBytesPerSecond = 64;
    std::chrono::milliseconds Deadline{300'000};
    std::optional<std::chrono::milliseconds> ContentDeadline;
    long MaxRedirects = 5;
    std::array<std::size_t, RequestKindCount> BodyCaps{
        std::size_t{4} << 20,    // Api: 4 MiB
        std::size_t{512} << 20,  // Content: 512 MiB
        std::size_t{64} << 10,   // Report: 64 KiB
    };
    std::filesystem::path CaBundle;
    bool AllowPlainWebSocket = false;
    std::filesystem::path DataFolder;
    // The hashed folder of the system's authorities consulted when CaBundle is unset; empty (the
    // default, and what the app always uses): libcurl's built-in folder. Not read from JSON: it
    // lets a test stand a folder of its own authorities in for the system's, never touching the
    // machine's store.
    std::filesystem::path SystemCaFolder;

    std::size_t BodyCap(RequestKind kind) const noexcept { return BodyCaps[static_cast<std::size_t>(kind)]; }
    // The total limit of one attempt of this kind; none for Content unless ContentDeadline is set.
    std::optional<std::chrono::milliseconds> DeadlineOf(RequestKind kind) const noexcept {
        return kind == RequestKind::Content ? ContentDeadline : Deadline;
    }

    // Reads the members present in a JSON object over the defaults: "connectTimeoutMs",
    // "stallSeconds", "stallBytesPerSecond", "deadlineMs" (Api and Report requests),
    // "contentDeadlineMs" (absent: none), "maxRedirects", "caBundle", "allowPlainWebSocket" (true or false)
    // and "bodyCaps" ({"api":…, "content":…, "report":…} in bytes). On failure (not an object, a
    // member of the wrong type or a non-positive limit) throws std::invalid_argument naming the member.
    // DataFolder is not read here: it comes from the app's paths.
    static WebSettings FromJson(const nlohmann::json& settings);
    // The members FromJson reads, for the start-up check of the app's settings.
    static std::span<const platform::json::SettingKey> SettingKeys() noexcept;
};

}  // namespace platform::web

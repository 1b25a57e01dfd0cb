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
// announces no length).
// Trust: peers are always verified; CaBundle, when set, replaces the system's store with a PEM
// file (a private authority, a test server). AllowPlainWebSocket lets the web-socket client open
// ws:// addresses, for development against a local server; off, only wss:// is accepted. The
// web-socket client gets CaBundle and AllowPlainWebSocket from here (see WebSocketSettings), so
// both clients trust the same authorities. DataFolder is the only place a file:// location
// may point into; empty, no file:// location is allowed.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>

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
};

}  // namespace platform::web

// WebSocketSettings: the trust of every web-socket connection, the same as the web client's.
//
// The player fills it from the app settings' "web" section (caBundle, allowPlainWebSocket; see
// platform/web/WebSettings.h) and provides it as an engine service; a client made without
// settings takes that service, or these defaults when there is none. CaBundle, when set,
// replaces the system's store with a PEM file: exactly the authorities in it are trusted.
// AllowPlainWebSocket admits ws:// addresses, for development only; off (the default), only
// wss:// connects. Peers are always verified; nothing here turns verification off.
#pragma once

#include <filesystem>

namespace platform::websocket {

struct WebSocketSettings {
    std::filesystem::path CaBundle;
    bool AllowPlainWebSocket = false;
};

}  // namespace platform::websocket

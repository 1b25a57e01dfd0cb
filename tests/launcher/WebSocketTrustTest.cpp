// The web sockets a launched game opens trust what the app's "web" settings trust, as the
// player hands them on: the CA bundle, and plain ws:// only for development.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/websocket/WebSocketClient.h"
#include "tests/launcher/LaunchWorld.h"
#include "tests/websocket/ClientEvents.h"
#include "tests/websocket/EchoServer.h"
#include "tools/launcher-devserver/ServerIdentity.h"

namespace {

using testing_support::ClientEvents;
using testing_support::EchoServer;

struct TrustCase {
    const char* Name;
    // Whether "web.caBundle" names the echo server's authority; otherwise it stays the dev
    // server's, as in every launch test.
    bool TrustEchoAuthority;
    bool AllowPlainWebSocket;
    bool Secure;
    std::vector<std::string> Lines;
};

const TrustCase TrustCases[] = {
    {"the app's CA bundle verifies the server", true, false, true, {"open"}},
    {"another authority is refused", false, false, true, {"error", "close"}},
    {"plain ws is refused by default", true, false, false, {"error", "close"}},
    {"plain ws connects for development", true, true, false, {"open"}},
};

TEST(LaunchedWebSocket, TrustsWhatTheAppsWebSettingsTrust) {
    for (const TrustCase& trust : TrustCases) {
        testing_support::TemporaryFolder folder;
        const auto identity = tools::devserver::MakeLocalIdentity();
        const auto bundle = folder.Path() / "echo-ca.pem";
        testing_support::WriteFile(bundle, identity.TrustPem);
        EchoServer secure(identity);
        EchoServer plain;
        testing_support::LaunchWorldOptions options;
        options.Web = {{"allowPlainWebSocket", trust.AllowPlainWebSocket}};
        if (trust.TrustEchoAuthority) options.Web["caBundle"] = bundle.string();
        testing_support::LaunchWorld world(options);
        const std::string address = trust.Secure ? "wss://localhost:" + std::to_string(secure.Port()) + "/"
                                                 : "ws://127.0.0.1:" + std::to_string(plain.Port()) + "/";
        platform::websocket::WebSocketClient client(address);
        ClientEvents events(client);

        client.Connect();
        testing_support::PumpUntil(
            [&] { world.Engine().RunFrame(); },
            [&] { return events.Lines == std::vector<std::string>{"open"} || events.Lines.size() >= 2; });

        EXPECT_EQ(events.Lines, trust.Lines) << trust.Name << ": " << ::testing::PrintToString(events.Errors);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/websocket/WebSocketClient.h"
#include "platform/websocket/WebSocketSettings.h"
#include "tests/engine/TestEngine.h"
#include "tests/websocket/ClientEvents.h"
#include "tests/websocket/EchoServer.h"

namespace {

using namespace platform::websocket;
using testing_support::ClientEvents;
using testing_support::PumpUntil;

// These scenarios run against a plain local server, as a developer would.
const WebSocketSettings PlainAllowed{.CaBundle = {}, .AllowPlainWebSocket = true};

std::string PlainAddress(const testing_support::EchoServer& server) {
    return "ws://127.0.0.1:" + std::to_string(server.Port()) + "/";
}

TEST(WebSocketClient, EchoesTextAndBytesThenClosesOnLoopback) {
    testing_support::EchoServer server;
    WebSocketClient client(PlainAddress(server), PlainAllowed);
    ClientEvents events(client);
    const auto pump = [&] { client.DispatchEvents(); };

    client.Connect();
    // Waits for whichever event comes first, an error included; the state check that follows tells
    // an open connection from a failed one.
    ASSERT_TRUE(PumpUntil(pump, [&] { return !events.Lines.empty(); }));
    ASSERT_EQ(client.GetState(), WebSocketClient::State::Open);
    client.Send(std::string_view("hello"));
    const std::vector<std::uint8_t> bytes{'b', 'y', 't', 'e', 's'};
    client.Send(std::span<const std::uint8_t>(bytes));
    // Three lines are "open" and the two echoes. Close waits for them, so neither echo can be lost
    // to the closing connection; the fourth line is then "close".
    ASSERT_TRUE(PumpUntil(pump, [&] { return events.Lines.size() >= 3; }));
    client.Close();
    ASSERT_TRUE(PumpUntil(pump, [&] { return events.Lines.size() >= 4; }));

    EXPECT_EQ(events.Lines, (std::vector<std::string>{"open", "text hello", "binary bytes", "close"}));
    EXPECT_EQ(client.GetState(), WebSocketClient::State::Closed);
}

TEST(WebSocketClient, RaisesItsEventsInTheFrameLoopWithTheSettingsTheEngineProvides) {
    testing_support::TemporaryFolder folder;
    platform::engine::Engine engine(testing_support::VirtualEngineOptions(folder.Path()));
    WebSocketSettings provided = PlainAllowed;
    engine.ProvideService(&provided);
    testing_support::EchoServer server;
    // No settings are passed, and a plain address is refused by default, so "open" shows that the
    // client took those the engine provides.
    WebSocketClient client(PlainAddress(server));
    ClientEvents events(client);

    client.Connect();
    ASSERT_TRUE(PumpUntil([&] { engine.RunFrame(); }, [&] { return !events.Lines.empty(); }));
    EXPECT_EQ(events.Lines, std::vector<std::string>{"open"});
    // Locals are destroyed in reverse order, so the settings go before the engine does; this
    // withdraws the pointer first.
    engine.ProvideService<WebSocketSettings>(nullptr);
}

TEST(WebSocketClient, APlainAddressIsRefusedAtOnceUnlessDevelopmentAllowsIt) {
    testing_support::EchoServer server;
    WebSocketClient client(PlainAddress(server));
    ClientEvents events(client);

    client.Connect();
    // A single dispatch with no waiting: the refusal must already be queued when Connect returns.
    client.DispatchEvents();

    EXPECT_EQ(events.Lines, (std::vector<std::string>{"error", "close"}));
    ASSERT_EQ(events.Errors.size(), 1u);
    EXPECT_EQ(events.Errors[0],
              "plain web sockets are not allowed: \"" + PlainAddress(server) +
                  "\" is not encrypted; use wss://, or set \"allowPlainWebSocket\" in the app's "
                  "web settings for development");
    EXPECT_EQ(client.GetState(), WebSocketClient::State::Closed);
    // Shows that the refusal came before any web-socket handshake with the server was completed.
    EXPECT_EQ(server.OpenedConnections(), 0);
}

TEST(WebSocketClient, AnAddressThatIsNoWebSocketAddressFailsAndCloses) {
    // In turn: an empty address, another scheme, each web-socket scheme without a host, and a port
    // above the limit of 65535.
    for (const std::string address : {"", "http://127.0.0.1/", "ws://", "wss://", "wss://127.0.0.1:99999/"}) {
        WebSocketClient client(address, PlainAllowed);
        ClientEvents events(client);
        client.Connect();
        client.DispatchEvents();
        EXPECT_EQ(events.Lines, (std::vector<std::string>{"error", "close"})) << address;
        EXPECT_EQ(events.Errors,
                  std::vector<std::string>{"the address is not a web-socket address: \"" + address + "\""})
            << address;
        // Sending on a client that has failed throws to the caller and does not drop the message
        // silently.
        EXPECT_THROW(client.Send(std::string_view("lost")), std::logic_error) << address;
    }
}

TEST(WebSocketClient, AConnectionRefusedFailsAndCloses) {
    unsigned short port = 0;
    {
        // The server lives only for this block. It yields a port that was free a moment ago and on
        // which it no longer listens, so the connection is refused.
        testing_support::EchoServer closedAgain;
        port = closedAgain.Port();
    }
    WebSocketClient client("ws://127.0.0.1:" + std::to_string(port) + "/", PlainAllowed);
    ClientEvents events(client);
    client.Connect();
    // This failure comes from a real connection attempt, so it needs pumping, and the wait is for
    // both lines, not just the error.
    ASSERT_TRUE(PumpUntil([&] { client.DispatchEvents(); }, [&] { return events.Lines.size() >= 2; }));
    EXPECT_EQ(events.Lines, (std::vector<std::string>{"error", "close"}));
}

}  // namespace

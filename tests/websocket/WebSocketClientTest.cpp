#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/websocket/WebSocketClient.h"
#include "tests/engine/TestEngine.h"
#include "tests/websocket/EchoServer.h"

namespace {

using namespace platform::websocket;
using platform::core::EventHandler;

// Records the client's events as text lines.
struct Recorder {
    explicit Recorder(WebSocketClient& client) {
        client.Opened.Add(EventHandler<OpenEventArgs>::FromCallable(
            [this](platform::core::Ref<>, OpenEventArgs) { Events.push_back("open"); }));
        client.MessageReceived.Add(EventHandler<MessageEventArgs>::FromCallable(
            [this](platform::core::Ref<>, MessageEventArgs message) {
                Events.push_back(std::string(message.IsText ? "text " : "binary ") +
                                 std::string(message.Data.begin(), message.Data.end()));
            }));
        client.ErrorOccurred.Add(EventHandler<ErrorEventArgs>::FromCallable(
            [this](platform::core::Ref<>, ErrorEventArgs) { Events.push_back("error"); }));
        client.Closed.Add(EventHandler<CloseEventArgs>::FromCallable(
            [this](platform::core::Ref<>, CloseEventArgs) { Events.push_back("close"); }));
    }
    std::vector<std::string> Events;
};

// Pumps `pump` until `done` holds; bounded, so a broken connection fails the test instead of
// hanging it.
bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 4000 && !done(); ++attempt) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST(WebSocketClient, EchoesTextAndBytesThenClosesOnLoopback) {
    testing_support::EchoServer server;
    WebSocketClient client("ws://127.0.0.1:" + std::to_string(server.Port()) + "/");
    Recorder recorder(client);
    const auto pump = [&] { client.DispatchEvents(); };

    client.Connect();
    ASSERT_TRUE(PumpUntil(pump, [&] { return !recorder.Events.empty(); }));
    ASSERT_EQ(client.GetState(), WebSocketClient::State::Open);
    client.Send(std::string_view("hello"));
    const std::vector<std::uint8_t> bytes{'b', 'y', 't', 'e', 's'};
    client.Send(std::span<const std::uint8_t>(bytes));
    ASSERT_TRUE(PumpUntil(pump, [&] { return recorder.Events.size() >= 3; }));
    client.Close();
    ASSERT_TRUE(PumpUntil(pump, [&] { return recorder.Events.size() >= 4; }));

    EXPECT_EQ(recorder.Events, (std::vector<std::string>{"open", "text hello", "binary bytes", "close"}));
    EXPECT_EQ(client.GetState(), WebSocketClient::State::Closed);
}

TEST(WebSocketClient, RaisesItsEventsInTheFrameLoopWhenAnEngineRuns) {
    testing_support::TemporaryFolder folder;
    platform::engine::Engine engine(testing_support::VirtualEngineOptions(folder.Path()));
    testing_support::EchoServer server;
    WebSocketClient client("ws://127.0.0.1:" + std::to_string(server.Port()) + "/");
    Recorder recorder(client);

    client.Connect();
    ASSERT_TRUE(PumpUntil([&] { engine.RunFrame(); }, [&] { return !recorder.Events.empty(); }));
    EXPECT_EQ(recorder.Events, std::vector<std::string>{"open"});
}

TEST(WebSocketClient, AnAddressThatIsNoWebSocketAddressFailsAndCloses) {
    for (const std::string address : {"", "http://127.0.0.1/", "ws://"}) {
        WebSocketClient client(address);
        Recorder recorder(client);
        client.Connect();
        client.DispatchEvents();
        EXPECT_EQ(recorder.Events, (std::vector<std::string>{"error", "close"})) << address;
        EXPECT_THROW(client.Send(std::string_view("lost")), std::logic_error) << address;
    }
}

TEST(WebSocketClient, AConnectionRefusedFailsAndCloses) {
    unsigned short port = 0;
    {
        testing_support::EchoServer closedAgain;
        port = closedAgain.Port();
    }
    WebSocketClient client("ws://127.0.0.1:" + std::to_string(port) + "/");
    Recorder recorder(client);
    client.Connect();
    ASSERT_TRUE(PumpUntil([&] { client.DispatchEvents(); }, [&] { return recorder.Events.size() >= 2; }));
    EXPECT_EQ(recorder.Events, (std::vector<std::string>{"error", "close"}));
}

}  // namespace

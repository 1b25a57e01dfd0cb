// ClientEvents: what the web-socket tests read of a client: its events as text lines, and a
// bounded pump of the main thread's side.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/websocket/WebSocketClient.h"

namespace testing_support {

// Records the client's events as text lines ("open", "text hello", "error", "close"), and the
// texts of its errors apart, since those are longer than a scenario should spell out.
struct ClientEvents {
    explicit ClientEvents(platform::websocket::WebSocketClient& client) {
        using namespace platform::websocket;
        using platform::core::EventHandler;
        using platform::core::Ref;
        client.Opened.Add(EventHandler<OpenEventArgs>::FromCallable(
            [this](Ref<>, OpenEventArgs) { Lines.push_back("open"); }));
        client.MessageReceived.Add(
            EventHandler<MessageEventArgs>::FromCallable([this](Ref<>, MessageEventArgs message) {
                Lines.push_back(std::string(message.IsText ? "text " : "binary ") +
                                std::string(message.Data.begin(), message.Data.end()));
            }));
        client.ErrorOccurred.Add(
            EventHandler<ErrorEventArgs>::FromCallable([this](Ref<>, ErrorEventArgs error) {
                Lines.push_back("error");
                Errors.push_back(error.Message);
            }));
        client.Closed.Add(EventHandler<CloseEventArgs>::FromCallable(
            [this](Ref<>, CloseEventArgs) { Lines.push_back("close"); }));
    }
    std::vector<std::string> Lines;
    std::vector<std::string> Errors;
};

// Pumps `pump` until `done` holds; bounded, so a broken connection fails the test instead of
// hanging it.
inline bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 4000 && !done(); ++attempt) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

}  // namespace testing_support

/*
 * Turns what happens on the transport's network thread into events raised on the thread that
 * dispatches. Transport callbacks change the atomic state at once and append a closure to a
 * mutex-guarded queue; Dispatch(), run by the engine's web phase or by DispatchEvents(), empties
 * the queue and calls the owner's handlers. The state can therefore be ahead of the events: it may
 * read Open before Opened has been raised. Refused addresses and failed starts take the same
 * queue, so handlers are not called from inside Connect().
 */
#include "platform/websocket/WebSocketClient.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystem.h"
#include "platform/websocket/WebSocketSettings.h"
#include "platform/websocket/WebSocketTransport.h"

namespace platform::websocket {

// Abnormal closure: the code a close carries when no close frame came.
constexpr std::int32_t AbnormalClosure = 1006;

class WebSocketClient::Impl final : public engine::FrameSystem {
public:
    Impl(WebSocketClient& owner, const WebSocketSettings& settings)
        : _owner(owner),
          _settings(settings),
          _engine(engine::Engine::CurrentOrNull()),
          _transport(MakeCallbacks()) {
        // Registered in the body, when every member is built, so a phase cannot reach a half-made
        // object. Without an engine the owner must call DispatchEvents() itself.
        if (_engine) _engine->AddSystem(engine::FramePhase::PumpWeb, *this);
    }
    ~Impl() override {
        if (_engine) _engine->RemoveSystem(*this);
    }

    void RunPhase(engine::Engine&, engine::FramePhase) override { Dispatch(); }
    State GetState() const noexcept { return _state.load(); }

    void Connect(const std::string& address) {
        // Closed is accepted as well as Idle, so one client can connect again after its connection
        // has ended.
        const State state = _state;
        if (state != State::Idle && state != State::Closed)
            throw std::logic_error("the web socket is already connecting or open");
        // Set before Start(), because the network thread may report Open before Start() returns,
        // and a later write would put the state back to Connecting.
        _state = State::Connecting;
        if (std::string error; !Start(address, error)) {
            _state = State::Closed;
            Fail(std::move(error));
        }
    }

    void Send(std::string payload, bool isText) {
        // Checks the state only at the time of the call. A connection lost afterwards shows up as
        // an event, not as an exception here.
        if (_state != State::Open) throw std::logic_error("the web socket is not open");
        _transport.Send(std::move(payload), isText);
    }

    void Close() {
        const State state = _state;
        // In Idle, Closing and Closed this does nothing, so a repeated Close() is harmless and the
        // transport is not asked to close a connection it never started.
        if (state != State::Open && state != State::Connecting) return;
        _state = State::Closing;
        _transport.Close();
    }

    std::size_t Dispatch() {
        std::vector<std::function<void()>> events;
        {
            std::lock_guard lock(_mutex);
            // Takes the whole batch and releases the lock before any handler runs, so a handler
            // may call Connect(), which can queue an event itself, without deadlock. With three
            // entries queued and one added by a handler, this call runs three and returns 3; the
            // fourth waits for the next dispatch.
            events.swap(_events);
        }
        for (auto& event : events) event();
        return events.size();
    }

private:
    // On success the connection's outcome follows as events; on failure sets `error`.
    bool Start(const std::string& address, std::string& error) {
        if (address.starts_with("wss://"))
            return _transport.ConnectSecure(address, _settings.CaBundle, error);
        if (!address.starts_with("ws://")) {
            error = "the address is not a web-socket address: \"" + address + "\"";
            return false;
        }
        if (!_settings.AllowPlainWebSocket) {
            error =
                "plain web sockets are not allowed: \"" + address +
                "\" is not encrypted; use wss://, or set \"allowPlainWebSocket\" in the app's web settings "
                "for development";
            return false;
        }
        return _transport.ConnectPlain(address, error);
    }

    // These callbacks run on the network thread, so they touch only the atomic state and the
    // locked queue; the owner's handler lists are read later, inside the queued closures.
    WebSocketTransport::Callbacks MakeCallbacks() {
        return {
            [this] {
                _state = State::Open;
                Queue([this] { _owner.Opened.Raise({}, OpenEventArgs{}); });
            },
            [this](std::string payload, bool isText) {
                MessageEventArgs args{std::vector<std::uint8_t>(payload.begin(), payload.end()), isText};
                Queue([this, args = std::move(args)] { _owner.MessageReceived.Raise({}, args); });
            },
            [this](std::string reason) {
                _state = State::Closed;
                Fail(std::move(reason));
            },
            [this](int code, std::string reason) {
                _state = State::Closed;
                Queue([this, args = CloseEventArgs{code, std::move(reason)}] {
                    _owner.Closed.Raise({}, args);
                });
            },
        };
    }
    // Queues both events as one entry, so nothing can come between the error and its Closed, and
    // Dispatch() counts the pair as one. Setting the state is left to the callers.
    void Fail(std::string reason) {
        Queue([this, reason = std::move(reason)] {
            _owner.ErrorOccurred.Raise({}, ErrorEventArgs{reason});
            _owner.Closed.Raise({}, CloseEventArgs{AbnormalClosure, reason});
        });
    }
    void Queue(std::function<void()> event) {
        std::lock_guard lock(_mutex);
        _events.push_back(std::move(event));
    }

    WebSocketClient& _owner;
    // A copy, so the caller's settings or the engine's service need not outlive the client.
    const WebSocketSettings _settings;
    engine::Engine* _engine;
    std::atomic<State> _state{State::Idle};
    std::mutex _mutex;
    std::vector<std::function<void()>> _events;
    // Last: its thread stops before the state above goes away.
    WebSocketTransport _transport;
};

namespace {

// Looked up once, while the client is constructed; a service provided later does not change an
// existing client.
WebSocketSettings SettingsOfCurrentEngine() {
    const engine::Engine* engine = engine::Engine::CurrentOrNull();
    const WebSocketSettings* provided = engine ? engine->FindService<WebSocketSettings>() : nullptr;
    return provided ? *provided : WebSocketSettings{};
}

}  // namespace

WebSocketClient::WebSocketClient(std::string address)
    : WebSocketClient(std::move(address), SettingsOfCurrentEngine()) {}
WebSocketClient::WebSocketClient(std::string address, const WebSocketSettings& settings)
    : _address(std::move(address)), _impl(std::make_unique<Impl>(*this, settings)) {}
// Defined here because unique_ptr needs the complete Impl to delete it. The header declares _impl
// last, so it goes first and the network thread has ended before the handler lists are destroyed.
WebSocketClient::~WebSocketClient() = default;

WebSocketClient::State WebSocketClient::GetState() const noexcept { return _impl->GetState(); }
void WebSocketClient::Connect() { _impl->Connect(_address); }
void WebSocketClient::Send(std::span<const std::uint8_t> bytes) {
    _impl->Send(std::string(bytes.begin(), bytes.end()), false);
}
void WebSocketClient::Send(std::string_view text) { _impl->Send(std::string(text), true); }
void WebSocketClient::Close() { _impl->Close(); }
std::size_t WebSocketClient::DispatchEvents() { return _impl->Dispatch(); }

}  // namespace platform::websocket

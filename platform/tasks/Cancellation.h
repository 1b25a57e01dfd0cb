// CancellationSource and CancellationToken: a one-way signal that asks work to stop.
//
// A source hands out tokens; Cancel() marks them all cancelled and runs the callbacks
// registered on them, once, in order. A default token (none) belongs to no source and is never
// cancelled. A callback registered on a token that is already cancelled runs at once. Awaited
// work that is cut short by a token fails with OperationCanceledError. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform::tasks {

class OperationCanceledError : public std::runtime_error {
public:
    OperationCanceledError() : std::runtime_error("the operation was canceled") {}
};

namespace detail {
struct CancellationState {
    bool Cancelled = false;
    std::vector<std::function<void()>> Callbacks;
};
}  // namespace detail

class CancellationToken {
public:
    CancellationToken() noexcept = default;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) noexcept
        : _state(std::move(state)) {}

    bool CanBeCanceled() const noexcept { return static_cast<bool>(_state); }
    bool IsCancellationRequested() const noexcept { return _state && _state->Cancelled; }
    void Register(std::function<void()> callback) const {
        if (!_state) return;
        if (_state->Cancelled)
            callback();
        else
            _state->Callbacks.push_back(std::move(callback));
    }

private:
    std::shared_ptr<detail::CancellationState> _state;
};

class CancellationSource {
public:
    CancellationSource() : _state(std::make_shared<detail::CancellationState>()) {}

    CancellationToken Token() const noexcept { return CancellationToken(_state); }
    bool IsCancellationRequested() const noexcept { return _state->Cancelled; }
    void Cancel() {
        if (_state->Cancelled) return;
        _state->Cancelled = true;
        auto callbacks = std::move(_state->Callbacks);
        for (auto& callback : callbacks) callback();
    }

private:
    std::shared_ptr<detail::CancellationState> _state;
};

}  // namespace platform::tasks

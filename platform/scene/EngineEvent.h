// EngineCallback and EngineEvent: the engine's callback delegate and the event that holds a
// list of them, as UI controls and animation events use them.
//
// EngineCallback<A...> is a Delegate<void(A...)> of its own type. EngineEvent<A...> calls its
// listeners in the order they were added; a listener removed or added while the event runs
// takes effect from the next Invoke. A listener's failure propagates out of Invoke and the
// later listeners do not run. Main thread only.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/core/Delegate.h"

namespace platform::scene {

template <typename... A>
class EngineCallback : public core::Delegate<void(A...)> {
public:
    using core::Delegate<void(A...)>::Delegate;
    EngineCallback(core::Delegate<void(A...)> delegate) noexcept
        : core::Delegate<void(A...)>(std::move(delegate)) {}
};

template <typename... A>
class EngineEvent {
public:
    void AddListener(EngineCallback<A...> listener) { _listeners.push_back(std::move(listener)); }
    // Removes the first listener equal to `listener`; returns whether there was one.
    bool RemoveListener(const EngineCallback<A...>& listener) {
        const auto found = std::find(_listeners.begin(), _listeners.end(), listener);
        if (found == _listeners.end()) return false;
        _listeners.erase(found);
        return true;
    }
    void RemoveAllListeners() noexcept { _listeners.clear(); }
    std::size_t ListenerCount() const noexcept { return _listeners.size(); }
    void Invoke(A... arguments) const {
        const auto listeners = _listeners;
        for (const auto& listener : listeners) listener(arguments...);
    }

private:
    std::vector<EngineCallback<A...>> _listeners;
};

}  // namespace platform::scene

// Delegate: a handler member that holds nothing, one handler or several.
//
// Running it runs every handler in the order in which they were added. The run works on the list
// as it was when the run began: a handler that adds or removes handlers (itself included) changes
// the next run, not this one. A handler's exception leaves the run at once; the handlers after it
// do not run. Running an empty delegate does nothing.
//
// Not thread safe: set and run from one thread (the main thread, for the SDK bridge).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace game::bridge {

template <typename... Args>
class Delegate {
public:
    using Handler = std::function<void(Args...)>;
    // Names one added handler, for Remove.
    using Token = std::uint64_t;

    // Adds `handler` after those already there. An empty function adds nothing and gives 0.
    Token Add(Handler handler) {
        if (!handler) return 0;
        auto entries = Copy();
        entries->push_back(Entry{++_lastToken, std::move(handler)});
        _entries = std::move(entries);
        return _lastToken;
    }

    // Removes the handler `token` names; false when it is not there (any more).
    bool Remove(Token token) {
        auto entries = Copy();
        if (std::erase_if(*entries, [token](const Entry& entry) { return entry.Id == token; }) == 0)
            return false;
        _entries = std::move(entries);
        return true;
    }

    // Replaces every handler with `handler` (none for an empty function).
    Delegate& operator=(Handler handler) {
        Clear();
        Add(std::move(handler));
        return *this;
    }

    void Clear() noexcept { _entries.reset(); }
    std::size_t Count() const noexcept { return _entries ? _entries->size() : 0; }
    bool IsSet() const noexcept { return Count() != 0; }
    explicit operator bool() const noexcept { return IsSet(); }

    void operator()(Args... args) const {
        const std::shared_ptr<const std::vector<Entry>> entries = _entries;
        if (!entries) return;
        for (const Entry& entry : *entries) entry.Run(args...);
    }

private:
    struct Entry {
        Token Id;
        Handler Run;
    };

    std::shared_ptr<std::vector<Entry>> Copy() const {
        return _entries ? std::make_shared<std::vector<Entry>>(*_entries)
                        : std::make_shared<std::vector<Entry>>();
    }

    std::shared_ptr<const std::vector<Entry>> _entries;
    Token _lastToken = 0;
};

}  // namespace game::bridge

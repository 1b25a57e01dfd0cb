// Records every Java handle taken and released between Start() and Stop() (or its end), as
// "+<type>" / "-<type>" ("+class android/os/Process" for a class handle).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/java/JavaHandle.h"

namespace tests::java {

class HandleEvents : public platform::java::HandleObserver {
public:
    HandleEvents() = default;
    // Withdraws the registered pointer before the members it leads to are destroyed.
    ~HandleEvents() override { Stop(); }
    // Start registers the address of this object, and a copy would not be the registered one.
    HandleEvents(const HandleEvents&) = delete;
    HandleEvents& operator=(const HandleEvents&) = delete;

    void Start() { platform::java::SetHandleObserver(this); }
    void Stop() { platform::java::SetHandleObserver(nullptr); }

    void Acquired(platform::java::HandleKind kind, std::string_view type) override { Add('+', kind, type); }
    void Released(platform::java::HandleKind kind, std::string_view type) override { Add('-', kind, type); }

    std::vector<std::string> Events() {
        std::lock_guard lock(_mutex);
        return _events;
    }

    // Every handle taken was released.
    bool Balanced() {
        // Drops the sign and counts per handle name: "+class X" and "-class X" add up to 0. A leak
        // leaves a positive count, a surplus release a negative one. The order of the events plays
        // no part.
        std::map<std::string, int> live;
        // Events() returns a copy, so the lock is not held while counting.
        for (const std::string& event : Events()) live[event.substr(1)] += event[0] == '+' ? 1 : -1;
        for (const auto& [handle, count] : live)
            if (count != 0) return false;
        return true;
    }

private:
    void Add(char sign, platform::java::HandleKind kind, std::string_view type) {
        // Handles may be released on other threads, so recording and reading share this lock.
        std::lock_guard lock(_mutex);
        // Adding the char to a std::string joins text; the string on the right keeps this from
        // being integer arithmetic.
        _events.push_back(sign + std::string(kind == platform::java::HandleKind::Class ? "class " : "") +
                          std::string(type));
    }

    std::mutex _mutex;
    std::vector<std::string> _events;
};

}  // namespace tests::java

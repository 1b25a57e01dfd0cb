// DownloadProgress: how far the launch's package downloads have got, for game code and the
// launch screen to follow without polling.
//
// The package fetch reports each module's download as it goes: Expect when the length is known
// (or known to be unknown: no length came), Advance with the bytes received so far. An attempt
// that starts over reports a smaller count; a resumed one starts from the bytes it kept. Every
// report calls each observer with the whole launch's figures at once.
//
// Observers are called on the main thread, in the order they subscribed, inside the report;
// they must not subscribe or unsubscribe from within a call. One instance serves the process
// (Launch()); tests make their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace game::launcher {

struct ModuleProgress {
    std::string Module;
    std::uint64_t Received = 0;
    // None while no length is known for the download.
    std::optional<std::uint64_t> Expected;
};

struct LaunchProgress {
    // In the order the modules were first reported.
    std::vector<ModuleProgress> Modules;
    std::uint64_t Received = 0;
    // The sum of the modules' lengths; none while any of them is unknown.
    std::optional<std::uint64_t> Expected;
};

class DownloadProgress {
public:
    using Observer = std::function<void(const LaunchProgress&)>;
    using Subscription = std::size_t;

    static DownloadProgress& Launch();

    Subscription Subscribe(Observer observer);
    void Unsubscribe(Subscription subscription) noexcept;

    void Expect(const std::string& module, std::optional<std::uint64_t> expected);
    void Advance(const std::string& module, std::uint64_t received);

    const LaunchProgress& Current() const noexcept { return _current; }

private:
    ModuleProgress& Entry(const std::string& module);
    void Publish();

    LaunchProgress _current;
    std::vector<std::pair<Subscription, Observer>> _observers;
    Subscription _nextSubscription = 1;
};

}  // namespace game::launcher

/*
 * Keeps the download progress per module and passes the totals to its observers. Each change goes
 * to the module's entry, made on first use, and then all totals are recomputed and published at
 * once, within the caller's call.
 */
#include "launcher/DownloadProgress.h"

#include <algorithm>

namespace game::launcher {

DownloadProgress& DownloadProgress::Launch() {
    static DownloadProgress progress;
    return progress;
}

// A new observer hears nothing until the next change. Subscription numbers are not reused after an
// unsubscribe.
DownloadProgress::Subscription DownloadProgress::Subscribe(Observer observer) {
    _observers.emplace_back(_nextSubscription, std::move(observer));
    return _nextSubscription++;
}

void DownloadProgress::Unsubscribe(Subscription subscription) noexcept {
    std::erase_if(_observers, [&](const auto& entry) { return entry.first == subscription; });
}

void DownloadProgress::Expect(const std::string& module, std::optional<std::uint64_t> expected) {
    Entry(module).Expected = expected;
    Publish();
}

void DownloadProgress::Advance(const std::string& module, std::uint64_t received) {
    // Replaces the stored value, so callers pass the running total and not the size of the last
    // chunk.
    Entry(module).Received = received;
    Publish();
}

ModuleProgress& DownloadProgress::Entry(const std::string& module) {
    auto& modules = _current.Modules;
    auto found = std::find_if(modules.begin(), modules.end(), [&](const auto& m) { return m.Module == module; });
    if (found != modules.end()) return *found;
    modules.push_back(ModuleProgress{module, 0, std::nullopt});
    return modules.back();
}

void DownloadProgress::Publish() {
    _current.Received = 0;
    _current.Expected = std::uint64_t{0};
    for (const auto& module : _current.Modules) {
        _current.Received += module.Received;
        // One unknown size makes the total unknown: 100 and 50 give 150, but 100, unknown and 50
        // give none, since an emptied total stays empty.
        if (_current.Expected && module.Expected) {
            *_current.Expected += *module.Expected;
        } else {
            _current.Expected.reset();
        }
    }
    // Observers run inside this loop, so they must not subscribe or unsubscribe from their call.
    for (const auto& [subscription, observer] : _observers) observer(_current);
}

}  // namespace game::launcher

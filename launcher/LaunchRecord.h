// LaunchRecord: what the boot of this process came to, filled in by the steps as they run, for
// the player, tests and game code to read.
//
// One per process (the launcher holds it beyond its own object, so that it can be read after a
// failed boot). The first cause is the first failure the launch could not get past: when a retry
// ladder ends in a restart that returned, the first failure of that ladder's run (the refusal,
// the digest mismatch, the failed request, as its log line says it); otherwise the failure that
// ended the boot (a missing entry, a package that does not unpack). Main thread.
#pragma once

#include <optional>
#include <string>

namespace game::launcher {

// Where the boot of this process stands.
enum class BootOutcome { NotStarted, Running, Started, Failed };

struct LaunchRecord {
    BootOutcome Outcome = BootOutcome::NotStarted;
    std::optional<std::string> FirstCause;

    // Keeps `cause` unless the record already names one.
    void NoteCause(std::string cause) {
        if (!FirstCause) FirstCause = std::move(cause);
    }
};

}  // namespace game::launcher

// LaunchRecord: what the boot of this process came to, filled in by the steps as they run, for
// the player, tests and game code to read.
//
// One per process (the launcher holds it beyond its own object, so that it can be read after a
// failed boot). The first cause is the first failure the launch could not get past: when a retry
// ladder ends in a restart that returned, the first failure of that ladder's run (the refusal,
// the digest mismatch, the failed request, as its log line says it); otherwise the failure that
// ended the boot (a missing entry, a package that does not unpack). Main thread.
//
// The record also carries what this launch's outcome report will say (OutcomeReporter.h): the
// steps fill in the build, the times and the bytes as they run, the retry ladders the highest
// rung and the kind of the first failure (recovered or not), and the end of the launch its
// outcome; it is reported once.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "view/OutcomeReport.h"

namespace game::launcher {

// Where the boot of this process stands.
enum class BootOutcome { NotStarted, Running, Started, Failed };

struct LaunchRecord {
    BootOutcome Outcome = BootOutcome::NotStarted;
    std::optional<std::string> FirstCause;

    // The outcome report's values; its Outcome is set when the launch ends.
    view::LaunchOutcome Report;
    // When the start hook ran, on the engine's clock: the times are counted from it.
    std::chrono::microseconds StartedAt{};
    // Whether this launch is one the sampling rate reports, and whether it has been reported.
    bool Sampled = false;
    bool Reported = false;

    // Keeps `cause` unless the record already names one.
    void NoteCause(std::string cause) {
        if (!FirstCause) FirstCause = std::move(cause);
    }
    // Keeps the kind of the launch's first failure (view/OutcomeReportFormat.h).
    void NoteCauseKind(std::string_view kind) {
        if (Report.Cause.empty()) Report.Cause = kind;
    }
    // The build the launch was answered (its refused answer's, when it was refused): each digest
    // kept only when it is one (32 lower-case hex digits), the tag only when it is a short name,
    // so that what is reported stays readable whatever an answer held.
    void NoteBuild(std::string_view tag, std::string_view core, std::string_view main);
    void NoteRung(view::ReportedRung rung) noexcept {
        if (rung > Report.Rung) Report.Rung = rung;
    }
};

}  // namespace game::launcher

/*
 * Compares a candidate release's health with the stable's and says whether to halt the rollout.
 * JudgeCandidate stops early when either side has too few launches; otherwise the entry share and
 * the p90 start time are judged in turn, both writing to one judgement. Each judge adds a finding
 * either way, and sets Halt and extends Why only when its threshold is passed.
 */
#include "tools/launcher-pack/RolloutGuard.h"

#include <fmt/format.h>
#include <cmath>

namespace game::packages::pack {

namespace {

constexpr double Z95 = 1.96;

// The lower end of the 95% interval of (stable share - candidate share), Agresti-Caffo: one
// success and one failure added to each side.
double LowerEndOfShareGap(const ReleaseHealth& stable, const ReleaseHealth& candidate) {
    // The added counts keep both shares strictly between 0 and 1, so the spread is not zero even
    // when every launch reached the entry. With 1000 launches each and 900 against 850 entries,
    // the shares are 901/1002 and 851/1002, the gap is 0.050 and the lower end about 0.021, which
    // is above a margin of 0.01.
    const double ns = static_cast<double>(stable.Launches) + 2;
    const double nc = static_cast<double>(candidate.Launches) + 2;
    const double ps = (static_cast<double>(stable.Entries) + 1) / ns;
    const double pc = (static_cast<double>(candidate.Entries) + 1) / nc;
    return ps - pc - Z95 * std::sqrt(ps * (1 - ps) / ns + pc * (1 - pc) / nc);
}

void JudgeShare(const ReleaseHealth& stable, const ReleaseHealth& candidate,
                const GuardThresholds& thresholds, GuardJudgement& judgement) {
    const double stableShare = stable.EntryShare().Share;
    const double candidateShare = candidate.EntryShare().Share;
    const double lower = LowerEndOfShareGap(stable, candidate);
    const std::string finding = fmt::format(
        "entry share {:.2f}% of {} launches against the stable's {:.2f}% of {}: {:.2f} points below it, at "
        "least "
        "{:.2f} with 95% confidence (margin {:.2f})",
        100 * candidateShare, candidate.Launches, 100 * stableShare, stable.Launches,
        100 * (stableShare - candidateShare), 100 * lower, 100 * thresholds.Margin);
    judgement.Findings.push_back(finding);
    if (lower > thresholds.Margin) {
        judgement.Halt = true;
        judgement.Why += (judgement.Why.empty() ? "" : "; ") + finding;
    }
}

void JudgeStartTime(const ReleaseHealth& stable, const ReleaseHealth& candidate,
                    const GuardThresholds& thresholds, GuardJudgement& judgement) {
    const TimePercentiles& s = stable.Time(MeasuredTime::StartToEntry);
    const TimePercentiles& c = candidate.Time(MeasuredTime::StartToEntry);
    // A stable p90 of zero would be a divisor of zero below, so it is treated as not measured. A
    // missing time does not halt.
    if (s.Measured == 0 || c.Measured == 0 || s.P90 <= 0) {
        judgement.Findings.push_back("p90 start to entry: not measured on both releases");
        return;
    }
    const double factor = static_cast<double>(c.P90) / static_cast<double>(s.P90);
    const std::string finding =
        fmt::format("p90 start to entry {} ms against the stable's {} ms: {:.2f} times it (limit {:.2f})",
                    c.P90, s.P90, factor, thresholds.SlowerFactor);
    judgement.Findings.push_back(finding);
    // With a limit of 1.2 and a stable p90 of 1000 ms, 1150 ms passes and 1300 ms halts.
    if (factor > thresholds.SlowerFactor) {
        judgement.Halt = true;
        judgement.Why += (judgement.Why.empty() ? "" : "; ") + finding;
    }
}

}  // namespace

GuardJudgement JudgeCandidate(const ReleaseHealth& stable, const ReleaseHealth& candidate,
                              const GuardThresholds& thresholds) {
    GuardJudgement judgement;
    if (stable.Launches < thresholds.MinLaunches || candidate.Launches < thresholds.MinLaunches) {
        judgement.Findings.push_back(
            fmt::format("too few launches to judge: the candidate has {}, the stable {}, "
                        "each needs {}",
                        candidate.Launches, stable.Launches, thresholds.MinLaunches));
        return judgement;
    }
    JudgeShare(stable, candidate, thresholds, judgement);
    // Runs even when the share already halts, so Why can name both reasons.
    JudgeStartTime(stable, candidate, thresholds, judgement);
    return judgement;
}

}  // namespace game::packages::pack

// RolloutGuard: whether a rollout's candidate does worse than the stable release it would
// replace, judged from their health on the same channel (HealthSummary.h).
//
// The candidate is judged worse, and its rollout is to halt, when either holds, each only once
// both releases have at least MinLaunches launches:
//  (a) its share of launches that reached the entry is below the stable's by more than Margin
//      with 95% confidence: the lower end of the 95% interval of the difference (stable minus
//      candidate; Agresti-Caffo, which stays sound at shares of 0 or 1) is above Margin;
//  (b) its p90 start-to-entry time is more than SlowerFactor times the stable's.
// Both thresholds leave room for chance on purpose: the guard runs after every ingest, and an
// equal candidate must not be halted by the many looks it gets.
//
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/launcher-pack/HealthSummary.h"

namespace game::packages::pack {

struct GuardThresholds {
    double Margin = 0.01;       // one point of entry share
    double SlowerFactor = 1.2;  // p90 start-to-entry 20% above the stable's
    std::int64_t MinLaunches = 1000;
};

struct GuardJudgement {
    bool Halt = false;
    // Why it halts (empty when it does not): each finding as one sentence.
    std::string Why;
    // What was compared, for people (also when it does not halt).
    std::vector<std::string> Findings;
};

GuardJudgement JudgeCandidate(const ReleaseHealth& stable, const ReleaseHealth& candidate,
                              const GuardThresholds& thresholds);

}  // namespace game::packages::pack

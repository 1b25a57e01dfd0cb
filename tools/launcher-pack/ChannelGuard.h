// ChannelGuard: `launcher-pack rollout C --guard`, the rollout that stops itself: the channel's
// candidate judged against its stable release from the health store (RolloutGuard.h), and the
// rollout halted when the judgement says so, the finding written into the channel file as the
// halt's why (tools/deploy/ChannelChanges.h).
//
// A report names the channel as the device asked for it ("2", "2.pre"); the guard counts the
// reports whose request the deploy's routes send to the channel (tools/deploy/DeployLayout.h), and
// judges each such request key on its own, so that a candidate is compared with the stable release
// on the same devices. Meant for cron or once per ingest: a channel without a running rollout, or
// one already halted, is left as it is.
//
// Works on the calling thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/deploy/DeployLayout.h"
#include "tools/launcher-pack/HealthStore.h"
#include "tools/launcher-pack/RolloutGuard.h"

namespace game::packages::pack {

struct GuardRun {
    bool Halted = false;  // halted by this run
    std::string Why;      // why it halted, as the channel file keeps it
    // What was compared, or why nothing was, one line each.
    std::vector<std::string> Findings;
    tools::deploy::ChannelState State;  // the channel as it is after the run
};

// Throws tools::deploy::DeployError for a channel without a file or a release that cannot be
// read, HealthStoreError when the store cannot answer; the channel file then stays as it was.
// `signer` signs the halted channel's answers anew when the channel is signed (ChannelSigning.h).
GuardRun GuardChannel(const std::filesystem::path& deploy, const std::string& channel, HealthStore& store,
                      const GuardThresholds& thresholds, const tools::deploy::AnswerSigner& signer = {});

}  // namespace game::packages::pack

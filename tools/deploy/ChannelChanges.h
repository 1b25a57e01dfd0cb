// ChannelChanges: the release engineer's moves on a channel of a deploy folder (DeployLayout.h),
// each one UpdateChannel call: checked against the channel's state, refused with a DeployError
// saying why (the file then stays as it was), or written whole and atomically.
//
//   Promote          the channel's stable release becomes RELEASE (the old one goes to "previous");
//                    refused during a rollout (complete, halt or roll it back first)
//   StartRollout     RELEASE becomes the candidate at PERCENT with a fresh salt (new cohorts)
//   SetPercent       the running rollout's percentage; the salt stays, so raising it only adds devices
//   HaltRollout      no device newly takes the candidate; with keep, devices that hold it keep it
//   ResumeRollout    a halted rollout runs again, same salt and percentage
//   CompleteRollout  the candidate becomes the stable release
//   Rollback         during a rollout: the candidate is dropped; else the previous stable comes back
//   Pause / Resume   freeze the channel's answers (every change but shed and resume is refused)
//   Shed             answer the channel's version requests 503 with Retry-After, or stop doing so
//
// Every move is allowed while paused only where it says so. A move that changes what the channel
// serves signs its answers anew through `signer` when given, and must be given one on a channel
// that is signed (UpdateChannel); shed and resume after a pause change no answer and sign nothing.
// Works on the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/deploy/DeployLayout.h"

namespace tools::deploy {

ChannelState Promote(const std::filesystem::path& deploy, const std::string& channel,
                     const std::string& release, const AnswerSigner& signer = {});
ChannelState StartRollout(const std::filesystem::path& deploy, const std::string& channel,
                          const std::string& candidate, std::uint32_t permyriad,
                          const AnswerSigner& signer = {});
ChannelState SetPercent(const std::filesystem::path& deploy, const std::string& channel,
                        std::uint32_t permyriad, const AnswerSigner& signer = {});
// `why` is kept in the channel file and shown by `channels`; the guard writes its finding there.
ChannelState HaltRollout(const std::filesystem::path& deploy, const std::string& channel,
                         const std::string& why, bool keep, const AnswerSigner& signer = {});
ChannelState ResumeRollout(const std::filesystem::path& deploy, const std::string& channel,
                           const AnswerSigner& signer = {});
ChannelState CompleteRollout(const std::filesystem::path& deploy, const std::string& channel,
                             const AnswerSigner& signer = {});
ChannelState Rollback(const std::filesystem::path& deploy, const std::string& channel,
                      const AnswerSigner& signer = {});
ChannelState Pause(const std::filesystem::path& deploy, const std::string& channel, const std::string& why);
ChannelState Unpause(const std::filesystem::path& deploy, const std::string& channel);
// `retryAfterSeconds` 1 to 86400 sheds; none stops shedding. Allowed while paused.
ChannelState Shed(const std::filesystem::path& deploy, const std::string& channel,
                  std::optional<std::uint32_t> retryAfterSeconds);

}  // namespace tools::deploy

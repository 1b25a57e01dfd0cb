// InstallId: this app installation's random id, as the rollout bucket takes it
// (packages/RolloutBucket.h): made once at the first launch that needs it, kept in the stored
// preferences under "LauncherInstallId" and read back at every later launch. A stored value that
// is not 32 lower-case hexadecimal digits (damaged, or written by something else) is replaced.
// A preference file that cannot be saved costs one warning: the id then holds for this launch
// only, and the next launch draws another. Main thread.
#pragma once

#include <string>

namespace platform::engine {
class Log;
class Preferences;
}  // namespace platform::engine

namespace game::launcher {

std::string InstallId(platform::engine::Preferences& preferences, platform::engine::Log& log);

}  // namespace game::launcher

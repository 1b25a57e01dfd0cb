// The restart of the app's process, which ends a launch whose network steps failed for good.
//
// RestartProcess asks Android, through the Java bridge, to close the app's activities, start its
// launch activity again and kill the own process, so the next launch begins with a fresh boot in
// a new process. The calls, in this order, on the calling (main) thread:
//   1. a handle on the engine's player class, and from it the current activity;
//   2. activity.getPackageManager();
//   3. packageManager.getLaunchIntentForPackage(packageIdentifier);
//   4. activity.finishAffinity();
//   5. activity.startActivity(launchIntent), with the intent as returned;
//   6. a handle on android.os.Process, myPid(), then killProcess(pid).
// The affinity is finished before the new start is asked for, and the kill follows the start
// request at once.
//
// On success on Android the call does not return: the process is gone. Otherwise (a Java
// exception at any step, no current activity, no Java bridge at all as in the editor) the
// failure is caught and written to `log` as one exception entry, and the call returns normally;
// there is no retry. Either way the handles on the activity and then the player class are
// released, in that order, before the failure is logged; the handles of steps 2, 3 and 6 are
// released when their step is over.
#pragma once

#include <string_view>

#include "platform/engine/Log.h"

namespace game::launcher {

void RestartProcess(std::string_view packageIdentifier, platform::engine::Log& log);

}  // namespace game::launcher

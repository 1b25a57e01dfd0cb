/*
 * Carries out the restart as a chain of Java calls in which a step that throws skips the later
 * ones. The helper does the steps that need the activity, while the outer function owns the player
 * and activity handles, so it can release them on the failure path too.
 */
#include "launcher/ProcessRestart.h"

#include <cstdint>
#include <exception>

#include "platform/java/JavaHandle.h"
#include "platform/java/Player.h"

namespace game::launcher {

namespace {

using platform::java::JavaClass;
using platform::java::JavaObject;
using platform::java::JavaType;

void RequestNewStartAndKill(const JavaObject& activity, std::string_view packageIdentifier) {
    const JavaObject packageManager =
        activity.CallObject("getPackageManager", JavaType{"android.content.pm.PackageManager"});
    // Looked up before the activities are finished, so an exception here leaves them open.
    const JavaObject launchIntent = packageManager.CallObject(
        "getLaunchIntentForPackage", JavaType{"android.content.Intent"}, packageIdentifier);
    activity.Call("finishAffinity");
    activity.Call("startActivity", launchIntent);
    const JavaClass process = JavaClass::Find("android.os.Process");
    const std::int32_t pid = process.CallStaticInt("myPid");
    process.CallStatic("killProcess", pid);
}

}  // namespace

void RestartProcess(std::string_view packageIdentifier, platform::engine::Log& log) {
    // Declared outside the try block so that both can be released after the catch; a handle whose
    // step threw is still default-constructed then.
    JavaClass player;
    JavaObject activity;
    std::exception_ptr failure;
    try {
        player = JavaClass::Find(platform::java::PlayerClassName);
        activity = player.GetStaticObject(platform::java::CurrentActivityField,
                                          JavaType{platform::java::ActivityClassName});
        RequestNewStartAndKill(activity, packageIdentifier);
    } catch (...) {
        failure = std::current_exception();
    }
    activity.Release();
    player.Release();
    if (failure) log.Exception(failure);
}

}  // namespace game::launcher

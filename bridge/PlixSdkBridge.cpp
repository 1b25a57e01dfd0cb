/*
 * Turns each public call into one method call on the Android activity, through one of two helpers
 * chosen by whether the call carries a text. Both helpers get the activity from CurrentActivity,
 * which throws before anything reaches Java when no activity is stored. The bridge pointer and the
 * activity handle are static and set only in Instance, so that has to run first.
 */
#include "bridge/PlixSdkBridge.h"

#include <span>

#include "bridge/PlixSdkBridgeCallback.h"
#include "platform/engine/Engine.h"
#include "platform/java/JavaException.h"
#include "platform/java/Player.h"

namespace game::bridge {

namespace {

using platform::java::Argument;
using platform::java::JavaClass;
using platform::java::JavaObject;
using platform::java::JavaType;

constexpr std::span<const Argument> NoArguments{};

JavaObject ReadCurrentActivity() {
    JavaClass player = JavaClass::Find(platform::java::PlayerClassName);
    JavaObject activity = player.GetStaticObject(platform::java::CurrentActivityField,
                                                 JavaType{platform::java::ActivityClassName});
    player.Release();
    return activity;
}

}  // namespace

PlixSdkBridge& PlixSdkBridge::Instance() {
    if (_instance != nullptr) return *_instance;
    // Set before the steps below, so a throw in one of them is not retried: the next call returns
    // at the test above, with _currentActivity still null.
    _instance = new PlixSdkBridge();
    platform::engine::GameObject& callbackObject =
        platform::engine::Engine::Current().CreateObject(CallbackObjectName);
    callbackObject.KeepAcrossSceneLoads();
    callbackObject.AddComponent<PlixSdkBridgeCallback>();
    // The read finishes before the pointer is assigned, so a failed read leaves it null, which
    // CurrentActivity tests for.
    _currentActivity = new JavaObject(ReadCurrentActivity());
    return *_instance;
}

const JavaObject& PlixSdkBridge::CurrentActivity() {
    if (_currentActivity == nullptr)
        throw platform::java::JavaBridgeError(
            "the publisher SDK bridge has no current activity: reading it failed");
    return *_currentActivity;
}

void PlixSdkBridge::CallWithArgument(std::string_view method, std::string_view argument) {
    // An empty view still fills the one-element list: Install("") calls "install" with one empty
    // text, not with no argument.
    Params[0] = argument;
    const std::array<Argument, 1> arguments{Argument(Params[0])};
    CurrentActivity().CallWith(method, arguments);
}

void PlixSdkBridge::CallWithoutArgument(std::string_view method) {
    CurrentActivity().CallWith(method, NoArguments);
}

// The quoted Java method names are plain texts, so the C++ compiler cannot catch a misspelled one.
void PlixSdkBridge::Init(std::string_view gameVersion) { CallWithArgument("init", gameVersion); }
void PlixSdkBridge::Login() { CallWithoutArgument("login"); }
void PlixSdkBridge::SubmitRoleInfo(std::string_view json) { CallWithArgument("submitRoleInfo", json); }
void PlixSdkBridge::Pay(std::string_view json) { CallWithArgument("pay", json); }
void PlixSdkBridge::Logout() { CallWithoutArgument("logout"); }
void PlixSdkBridge::CheckChat(std::string_view msg) { CallWithArgument("checkChat", msg); }
void PlixSdkBridge::CheckIdAuth() { CallWithoutArgument("checkIdAuth"); }
void PlixSdkBridge::InitAd() { CallWithoutArgument("initAd"); }
void PlixSdkBridge::LoadAd() { CallWithoutArgument("loadAd"); }
void PlixSdkBridge::ShowAd(std::string_view buttonKey) { CallWithArgument("showAd", buttonKey); }
void PlixSdkBridge::Exit() { CallWithoutArgument("exit"); }
void PlixSdkBridge::Install(std::string_view path) { CallWithArgument("install", path); }

}  // namespace game::bridge

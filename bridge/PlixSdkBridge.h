// PlixSdkBridge: the game's one door to the publisher SDK on the Java side of the app.
//
// Each of the twelve calls invokes the Java method of the same purpose ("init", "login", ...) on
// the current Android activity, passing its text unchanged, and returns when the Java method
// returns. The SDK answers later, from its own thread, with messages to the scene object
// "PlixSdkBridgeCallback"; its PlixSdkBridgeCallback component runs the handler members below on
// the main thread. The game's code sets and clears the handlers; the bridge never does. An answer
// whose handler member is empty is dropped.
//
// Instance() creates the bridge on first use, then the callback object (kept across scene loads)
// in the current engine, then reads the current activity from the player class through a class
// handle that is released at once. When that read fails (no Java bridge, as in the editor), the
// failure reaches the first caller of Instance; the bridge and its callback object stay, there is
// no activity, and every later call fails with JavaBridgeError at its caller.
//
// On success a call returns after the Java method returned; on failure it throws JavaException
// (the Java method threw) or JavaBridgeError (no activity, no Java bridge).
//
// Ownership and lifetime: one bridge per process, with its callback object and the activity
// handle, until the process ends; nothing here is ever torn down or released.
//
// Thread: main thread only. The one-argument calls share `Params`, so they are not reentrant.
// No call allocates an argument list: the one-argument calls pass `Params`, the others one
// shared empty list.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "bridge/Delegate.h"
#include "platform/java/JavaHandle.h"

namespace game::bridge {

class PlixSdkBridge {
public:
    static constexpr const char* CallbackObjectName = "PlixSdkBridgeCallback";

    Delegate<> InitCallback;
    Delegate<const std::string&> LoginSuccessCallback;
    Delegate<const std::string&> LoginFailCallback;
    Delegate<const std::string&> PayCallback;
    Delegate<const std::string&> CheckChatCallback;
    Delegate<const std::string&> LoadAdCallback;
    Delegate<const std::string&> ShowAdCallback;
    Delegate<> LogoutCallback;

    PlixSdkBridge(const PlixSdkBridge&) = delete;
    PlixSdkBridge& operator=(const PlixSdkBridge&) = delete;

    // The bridge, created on first use (needs the current engine then).
    static PlixSdkBridge& Instance();

    void Init(std::string_view gameVersion);
    void Login();
    // `json`: a PlixRoleInfo.
    void SubmitRoleInfo(std::string_view json);
    // `json`: a PlixPayInfo.
    void Pay(std::string_view json);
    void Logout();
    void CheckChat(std::string_view msg);
    void CheckIdAuth();
    void InitAd();
    void LoadAd();
    void ShowAd(std::string_view buttonKey);
    void Exit();
    // `path`: the file path of the package to install.
    void Install(std::string_view path);

private:
    PlixSdkBridge() = default;

    static const platform::java::JavaObject& CurrentActivity();
    static void CallWithArgument(std::string_view method, std::string_view argument);
    static void CallWithoutArgument(std::string_view method);

    static inline PlixSdkBridge* _instance = nullptr;
    // Null until read; never released.
    static inline platform::java::JavaObject* _currentActivity = nullptr;
    // The argument of the last one-argument call, kept until the next one.
    static inline std::array<std::string, 1> Params;
};

}  // namespace game::bridge

// PlixSdkBridgeCallback: the component through which the publisher SDK's answers reach the game.
//
// The SDK sends messages to the scene object "PlixSdkBridgeCallback" naming one of the eight
// methods below, with one text; the engine delivers them on the main thread in its message phase.
// Each method runs the handler member of the same name on PlixSdkBridge::Instance(), with the text
// unchanged (without it for InitCallback and LogoutCallback, whose text is ignored), or drops the
// answer silently when that member is empty. A handler's exception is not caught here: it leaves
// the method (the engine's delivery logs it) and the component stays for later answers.
//
// PlixSdkBridge::Instance() makes the one instance, on its callback object. No state of its own.
#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace game::bridge {

class PlixSdkBridgeCallback : public platform::engine::Component {
public:
    // Registers the eight methods as the component's message handlers, by their names.
    PlixSdkBridgeCallback();

    void InitCallback(const std::string& ignored);
    void LoginSuccessCallback(const std::string& json);
    void LoginFailCallback(const std::string& msg);
    void PayCallback(const std::string& json);
    void CheckChatCallback(const std::string& json);
    void LoadAdCallback(const std::string& json);
    void ShowAdCallback(const std::string& json);
    void LogoutCallback(const std::string& ignored);
};

}  // namespace game::bridge

/*
 * Routes engine messages to the bridge's handler members: the constructor ties each message name
 * to a method, and that method runs the delegate of the same name on the bridge.
 */
#include "bridge/PlixSdkBridgeCallback.h"

#include "bridge/PlixSdkBridge.h"

namespace game::bridge {

PlixSdkBridgeCallback::PlixSdkBridgeCallback() {
    using Method = void (PlixSdkBridgeCallback::*)(const std::string&);
    // The names are texts, independent of the method pointers beside them: renaming a method does
    // not rename its message.
    const std::pair<const char*, Method> methods[] = {
        {"InitCallback", &PlixSdkBridgeCallback::InitCallback},
        {"LoginSuccessCallback", &PlixSdkBridgeCallback::LoginSuccessCallback},
        {"LoginFailCallback", &PlixSdkBridgeCallback::LoginFailCallback},
        {"PayCallback", &PlixSdkBridgeCallback::PayCallback},
        {"CheckChatCallback", &PlixSdkBridgeCallback::CheckChatCallback},
        {"LoadAdCallback", &PlixSdkBridgeCallback::LoadAdCallback},
        {"ShowAdCallback", &PlixSdkBridgeCallback::ShowAdCallback},
        {"LogoutCallback", &PlixSdkBridgeCallback::LogoutCallback},
    };
    // The table ends with the constructor, so the lambda copies the method pointer; it also keeps
    // `this`, so the handlers are usable only while the component lives.
    for (const auto& [name, method] : methods)
        RegisterMessageHandler(name, [this, method](const std::string& text) { (this->*method)(text); });
}

void PlixSdkBridgeCallback::InitCallback(const std::string& /*ignored*/) {
    // Instance() only looks the bridge up here: its pointer was set before this component was
    // added.
    PlixSdkBridge::Instance().InitCallback();
}

void PlixSdkBridgeCallback::LoginSuccessCallback(const std::string& json) {
    // Handlers get a reference to the text passed in, so one that needs it later has to copy it.
    PlixSdkBridge::Instance().LoginSuccessCallback(json);
}

void PlixSdkBridgeCallback::LoginFailCallback(const std::string& msg) {
    PlixSdkBridge::Instance().LoginFailCallback(msg);
}

void PlixSdkBridgeCallback::PayCallback(const std::string& json) {
    PlixSdkBridge::Instance().PayCallback(json);
}

void PlixSdkBridgeCallback::CheckChatCallback(const std::string& json) {
    PlixSdkBridge::Instance().CheckChatCallback(json);
}

void PlixSdkBridgeCallback::LoadAdCallback(const std::string& json) {
    PlixSdkBridge::Instance().LoadAdCallback(json);
}

void PlixSdkBridgeCallback::ShowAdCallback(const std::string& json) {
    PlixSdkBridge::Instance().ShowAdCallback(json);
}

void PlixSdkBridgeCallback::LogoutCallback(const std::string& /*ignored*/) {
    PlixSdkBridge::Instance().LogoutCallback();
}

}  // namespace game::bridge

// The SDK bridge where there is no Java bridge (the editor): the first use of Instance fails,
// the bridge and its callback object stay, and every call fails at its caller.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "bridge/PlixSdkBridge.h"
#include "platform/java/JavaException.h"
#include "tests/bridge/BridgeEngine.h"

namespace {

using game::bridge::PlixSdkBridge;
using testing::HasSubstr;
using tests::bridge::TheEngine;

// The failure of this process's first use of Instance, if this is it.
std::string FirstUse() {
    try {
        PlixSdkBridge::Instance();
    } catch (const platform::java::JavaBridgeError& failure) {
        return failure.what();
    }
    return "";
}

TEST(SdkBridgeWithoutVm, FirstUseFailsAndLaterCallsFailAtTheirCaller) {
    EXPECT_THAT(FirstUse(), HasSubstr("no Java bridge"));
    PlixSdkBridge& bridge = PlixSdkBridge::Instance();
    EXPECT_EQ(&PlixSdkBridge::Instance(), &bridge);
    EXPECT_EQ(TheEngine().ObjectCount(), 1u);
    ASSERT_NE(TheEngine().FindObject("PlixSdkBridgeCallback"), nullptr);

    const std::function<void()> calls[] = {
        [&] { bridge.Init("1.0.5"); },    [&] { bridge.Login(); },  [&] { bridge.SubmitRoleInfo("{}"); },
        [&] { bridge.Pay("{}"); },        [&] { bridge.Logout(); }, [&] { bridge.CheckChat("hi"); },
        [&] { bridge.CheckIdAuth(); },    [&] { bridge.InitAd(); }, [&] { bridge.LoadAd(); },
        [&] { bridge.ShowAd("reward"); }, [&] { bridge.Exit(); },   [&] { bridge.Install("/tmp/a.apk"); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "a call went out without an activity";
        } catch (const platform::java::JavaBridgeError& failure) {
            EXPECT_THAT(failure.what(), HasSubstr("no current activity"));
        }
    }
}

TEST(SdkBridgeWithoutVm, CallbackObjectStillHandsAnswersToHandlers) {
    FirstUse();
    PlixSdkBridge& bridge = PlixSdkBridge::Instance();
    std::vector<std::string> first, second;
    bridge.LoginSuccessCallback.Add([&](const std::string& json) { first.push_back(json); });
    bridge.LoginSuccessCallback.Add([&](const std::string& json) { second.push_back(json + " again"); });
    TheEngine().PostMessage("PlixSdkBridgeCallback", "LoginSuccessCallback", R"({"uid":"1"})");
    TheEngine().RunFrame();
    EXPECT_EQ(first, std::vector<std::string>{R"({"uid":"1"})"});
    EXPECT_EQ(second, std::vector<std::string>{R"({"uid":"1"} again)"});
    bridge.LoginSuccessCallback.Clear();
}

}  // namespace

// The SDK bridge against a real JVM running the sample SDK: calls reach the Java methods by name
// with their texts, answers come back from the SDK's own thread to the handlers on the main thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "bridge/PlixRecords.h"
#include "bridge/PlixSdkBridge.h"
#include "bridge/PlixSdkBridgeCallback.h"
#include "platform/java/JavaException.h"
#include "tests/bridge/BridgeEngine.h"
#include "tests/java/HandleEvents.h"
#include "tests/java/TestVm.h"

namespace {

using game::bridge::PlixSdkBridge;
using platform::json::ReadRecord;
using testing::ElementsAre;
using testing::HasSubstr;
using tests::bridge::TheEngine;

// The frame bound given to RunUntil, so an answer that does not come fails its test instead of
// keeping it waiting.
constexpr std::uint64_t FrameLimit = 5;

// The handlers sit on the one bridge of the process, and many of them capture a test's locals by
// reference, so none may stay for the next test. A new handler member of the bridge needs its line
// here as well.
void ClearHandlers(PlixSdkBridge& bridge) {
    bridge.InitCallback.Clear();
    bridge.LoginSuccessCallback.Clear();
    bridge.LoginFailCallback.Clear();
    bridge.PayCallback.Clear();
    bridge.CheckChatCallback.Clear();
    bridge.LoadAdCallback.Clear();
    bridge.ShowAdCallback.Clear();
    bridge.LogoutCallback.Clear();
}

// Lets every answer asked for so far arrive (and be dropped or handled).
void DrainAnswers() {
    // The wait comes first so that the SDK's thread has posted its answers before the frame that
    // delivers them. The other way round, an answer could stay queued and turn up in a later test.
    tests::java::AwaitSdkIdle();
    TheEngine().RunFrame();
}

// The Java VM, the bridge and the engine all outlive a single test, so SetUp puts back what a test
// can leave behind: the login outcome, the journal of Java calls, the list of SDK answers and the
// captured log. Tests can then compare whole lists instead of searching in them.
class SdkBridge : public testing::Test {
protected:
    void SetUp() override {
        tests::java::FailOn("");
        tests::java::SampleSdk().CallStatic("setLoginFails", 0);
        tests::java::ClearJournal();
        tests::java::ClearSdkAnswers();
        TheEngine().GetLog().ClearCapture();
    }
    void TearDown() override {
        DrainAnswers();
        ClearHandlers(PlixSdkBridge::Instance());
        tests::java::FailOn("");
    }
};

// First in the file: in a run of the whole executable it makes the first use of Instance.
TEST_F(SdkBridge, FirstUseMakesOneKeptCallbackObjectAndLoginGoesOutWithoutHandlers) {
    // The count is zero only before the first Instance call. A test placed ahead of this one that
    // touches the bridge would break this line and the handle events expected below.
    EXPECT_EQ(TheEngine().ObjectCount(), 0u);
    tests::java::HandleEvents handles;
    handles.Start();
    // Recording covers this one call alone, so the events are exactly the references that making
    // the bridge takes and gives back.
    PlixSdkBridge& bridge = PlixSdkBridge::Instance();
    handles.Stop();
    // The player class is released at once; the activity stays with the bridge.
    EXPECT_THAT(handles.Events(), ElementsAre("+class platform/player/Player", "+android/app/Activity",
                                              "-class platform/player/Player"));
    bridge.Login();
    // The second Instance call must give the same address, and the count of one below shows that
    // neither it nor Login made another callback object.
    EXPECT_EQ(&PlixSdkBridge::Instance(), &bridge);
    EXPECT_EQ(TheEngine().ObjectCount(), 1u);
    platform::engine::GameObject* callbackObject = TheEngine().FindObject("PlixSdkBridgeCallback");
    ASSERT_NE(callbackObject, nullptr);
    EXPECT_TRUE(callbackObject->IsKeptAcrossSceneLoads());
    EXPECT_NE(callbackObject->GetComponent<game::bridge::PlixSdkBridgeCallback>(), nullptr);

    DrainAnswers();
    // The recorded answer proves that the SDK did reply. Without this check, the empty log on the
    // next line would also pass if no answer had been sent.
    EXPECT_EQ(tests::java::SdkAnswers(), "LoginSuccessCallback from sample-sdk");
    EXPECT_TRUE(TheEngine().GetLog().Captured().empty()) << "the unhandled answer was not dropped silently";

    // The loaded scene is empty, so finding the very same pointer afterwards shows that the object
    // itself survived the load, not that a new one took its name.
    TheEngine().LoadScene([](platform::engine::Engine&) {});
    TheEngine().RunFrame();
    EXPECT_EQ(TheEngine().FindObject("PlixSdkBridgeCallback"), callbackObject);
}

// Name becomes the last part of the test's name, so it must be unique and hold only characters
// GoogleTest accepts there. JavaCall is the exact journal entry: class, method and, in
// parentheses, the text as Java received it.
struct CallCase {
    const char* Name;
    std::function<void(PlixSdkBridge&)> Call;
    const char* JavaCall;
};

class SdkBridgeCall : public SdkBridge, public testing::WithParamInterface<CallCase> {};

// ElementsAre with one entry demands exactly one Java call, so a bridge method that also called
// something else would fail here.
TEST_P(SdkBridgeCall, ReachesItsJavaMethodWithTheTextUnchanged) {
    GetParam().Call(PlixSdkBridge::Instance());
    EXPECT_THAT(tests::java::JournalEntries(), ElementsAre(GetParam().JavaCall));
}

// There are thirteen cases for twelve methods, because EmptyText calls CheckChat a second time.
// The chat text holds Chinese characters and an emoji, which takes four bytes in UTF-8 but a
// surrogate pair in Java, so a conversion that treats JNI's modified UTF-8 as plain UTF-8 would
// show up in the journal.
INSTANTIATE_TEST_SUITE_P(
    TwelveCalls, SdkBridgeCall,
    testing::Values(
        CallCase{"Init", [](PlixSdkBridge& b) { b.Init("1.0.5"); }, "SampleSdk.init(1.0.5)"},
        CallCase{"Login", [](PlixSdkBridge& b) { b.Login(); }, "SampleSdk.login()"},
        CallCase{"SubmitRoleInfo",
                 [](PlixSdkBridge& b) { b.SubmitRoleInfo(R"({"roleId":"7","zoneId":" "})"); },
                 R"(SampleSdk.submitRoleInfo({"roleId":"7","zoneId":" "}))"},
        CallCase{"Pay", [](PlixSdkBridge& b) { b.Pay(R"({"cpOrderSn":"A-1","amount":600})"); },
                 R"(SampleSdk.pay({"cpOrderSn":"A-1","amount":600}))"},
        CallCase{"Logout", [](PlixSdkBridge& b) { b.Logout(); }, "SampleSdk.logout()"},
        CallCase{"CheckChat", [](PlixSdkBridge& b) { b.CheckChat("组队吗 🎮"); },
                 "SampleSdk.checkChat(组队吗 🎮)"},
        CallCase{"CheckIdAuth", [](PlixSdkBridge& b) { b.CheckIdAuth(); }, "SampleSdk.checkIdAuth()"},
        CallCase{"InitAd", [](PlixSdkBridge& b) { b.InitAd(); }, "SampleSdk.initAd()"},
        CallCase{"LoadAd", [](PlixSdkBridge& b) { b.LoadAd(); }, "SampleSdk.loadAd()"},
        CallCase{"ShowAd", [](PlixSdkBridge& b) { b.ShowAd("reward_double"); },
                 "SampleSdk.showAd(reward_double)"},
        CallCase{"Exit", [](PlixSdkBridge& b) { b.Exit(); }, "SampleSdk.exit()"},
        CallCase{"Install", [](PlixSdkBridge& b) { b.Install("/data/app/update.apk"); },
                 "SampleSdk.install(/data/app/update.apk)"},
        CallCase{"EmptyText", [](PlixSdkBridge& b) { b.CheckChat(""); }, "SampleSdk.checkChat()"}),
    [](const testing::TestParamInfo<CallCase>& info) { return std::string(info.param.Name); });

// The call with a text goes first on purpose: an argument kept from it would appear between the
// parentheses of the two calls that follow.
TEST_F(SdkBridge, CallWithoutArgumentAfterOneWithPassesNoArgument) {
    PlixSdkBridge& bridge = PlixSdkBridge::Instance();
    bridge.SubmitRoleInfo(R"({"roleId":"7"})");
    bridge.CheckIdAuth();
    bridge.InitAd();
    EXPECT_THAT(tests::java::JournalEntries(), ElementsAre(R"(SampleSdk.submitRoleInfo({"roleId":"7"}))",
                                                           "SampleSdk.checkIdAuth()", "SampleSdk.initAd()"));
}

TEST_F(SdkBridge, JavaExceptionReachesTheCaller) {
    // The failure is named by class and method as the journal writes them. It must come up through
    // Pay as a C++ exception that still carries the Java class name and message.
    tests::java::FailOn("SampleSdk.pay");
    try {
        PlixSdkBridge::Instance().Pay("{}");
        FAIL() << "the SDK's failure was lost";
    } catch (const platform::java::JavaException& failure) {
        EXPECT_EQ(failure.ClassName(), "java.lang.IllegalStateException");
        EXPECT_EQ(failure.JavaMessage(), "injected failure in SampleSdk.pay");
    }
}

// Runs `call`, waits for the SDK's thread, and checks that the answer reaches its handler only
// once frames run, on the main thread; returns the answer's text.
std::string AnswerOf(const std::function<void(PlixSdkBridge&)>& call,
                     game::bridge::Delegate<const std::string&> PlixSdkBridge::*member) {
    // The handler is added before the call goes out, so that even an answer given at once would be
    // recorded, and the check for an empty list below would catch it.
    PlixSdkBridge& bridge = PlixSdkBridge::Instance();
    std::vector<std::string> texts;
    std::thread::id thread;
    (bridge.*member).Add([&](const std::string& text) {
        texts.push_back(text);
        thread = std::this_thread::get_id();
    });
    call(bridge);
    tests::java::AwaitSdkIdle();
    // The SDK's thread is idle by now, so it has given its answer. An empty list therefore means
    // the answer is waiting for a frame and was not handed over on the SDK's thread.
    EXPECT_TRUE(texts.empty()) << "the answer arrived outside the frame loop";
    EXPECT_TRUE(TheEngine().RunUntil([&] { return !texts.empty(); }, FrameLimit));
    // A default-constructed thread id equals that of no running thread, so this also fails if the
    // handler did not run.
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(texts.size(), 1u);
    // The expectations above do not end the function, so the list can still be empty here, and
    // front() on an empty vector is undefined.
    return texts.empty() ? std::string() : texts.front();
}

TEST_F(SdkBridge, LoginAnswerFromTheSdkThreadReachesItsHandlerOnTheMainThread) {
    const auto result = ReadRecord<game::bridge::PlixLoginResultInfo>(
        AnswerOf([](PlixSdkBridge& b) { b.Login(); }, &PlixSdkBridge::LoginSuccessCallback));
    EXPECT_EQ(result.uid, "10001");
    EXPECT_EQ(result.sdk_token, "sample-token-10001");
    EXPECT_EQ(result.real_name_stat, 1);
    // The entry gives sample-sdk as the source of the answer, while AnswerOf saw the handler on
    // the test's own thread. Together they show that the answer changed threads.
    EXPECT_EQ(tests::java::SdkAnswers(), "LoginSuccessCallback from sample-sdk");
}

TEST_F(SdkBridge, FailedLoginReachesTheFailureHandler) {
    // This switch lives on the Java side and outlasts the test, which is why SetUp sets it back to
    // 0. The failure answer is plain text, not JSON, so it is compared without ReadRecord.
    tests::java::SampleSdk().CallStatic("setLoginFails", 1);
    EXPECT_EQ(AnswerOf([](PlixSdkBridge& b) { b.Login(); }, &PlixSdkBridge::LoginFailCallback),
              "login cancelled by the player");
}

TEST_F(SdkBridge, PaymentAnswerCarriesTheOrder) {
    const auto result = ReadRecord<game::bridge::PlixPayResultInfo>(AnswerOf(
        [](PlixSdkBridge& b) { b.Pay(R"({"cpOrderSn":"A-1","amount":600})"); }, &PlixSdkBridge::PayCallback));
    // The order number A-1 goes out inside the text given to Pay and has to come back in the
    // answer's embedded order.
    EXPECT_EQ(result.order.cpOrderSn, "A-1");
    EXPECT_TRUE(result.order.checkPay);
}

TEST_F(SdkBridge, ChatAdvertisementAnswersReachTheirHandlers) {
    const auto chat = ReadRecord<game::bridge::PlixCheckChatInfo>(
        AnswerOf([](PlixSdkBridge& b) { b.CheckChat("hi"); }, &PlixSdkBridge::CheckChatCallback));
    EXPECT_EQ(chat.d.suggest, "pass");
    EXPECT_THAT(AnswerOf([](PlixSdkBridge& b) { b.LoadAd(); }, &PlixSdkBridge::LoadAdCallback),
                HasSubstr("loaded"));
    const auto shown = ReadRecord<game::bridge::PlixShowAdInfo>(
        AnswerOf([](PlixSdkBridge& b) { b.ShowAd("reward"); }, &PlixSdkBridge::ShowAdCallback));
    EXPECT_EQ(shown.canReward, 1);
}

TEST_F(SdkBridge, InitAndLogoutRunTheirHandlersWithoutTheText) {
    PlixSdkBridge& bridge = PlixSdkBridge::Instance();
    std::vector<std::string> runs;
    bridge.InitCallback.Add([&] { runs.push_back("init"); });
    bridge.LogoutCallback.Add([&] { runs.push_back("logout"); });
    bridge.Init("1.0.5");
    bridge.Logout();
    tests::java::AwaitSdkIdle();
    // This message skips Java and carries a text that the handler, which takes no argument, cannot
    // see. Both SDK answers were posted before it, as the wait above ensures, so the order of runs
    // is fixed: init, logout, init.
    TheEngine().PostMessage("PlixSdkBridgeCallback", "InitCallback", "any text at all");
    EXPECT_TRUE(TheEngine().RunUntil([&] { return runs.size() == 3; }, FrameLimit));
    EXPECT_THAT(runs, ElementsAre("init", "logout", "init"));
}

TEST_F(SdkBridge, HandlerFailureLeavesTheCallbackAndLaterAnswersStillArrive) {
    PlixSdkBridge& bridge = PlixSdkBridge::Instance();
    // Assignment drops handlers set earlier, so the throwing one is the only handler for payment
    // answers.
    bridge.PayCallback = [](const std::string&) { throw std::runtime_error("the shop is closed"); };
    auto* callback =
        TheEngine().FindObject("PlixSdkBridgeCallback")->GetComponent<game::bridge::PlixSdkBridgeCallback>();
    // Called directly, the callback object lets the handler's exception through to its caller. The
    // part below sends the same failure through the engine, which logs it and carries on with the
    // frame.
    EXPECT_THROW(callback->PayCallback("{}"), std::runtime_error);

    bridge.Pay("{}");
    tests::java::AwaitSdkIdle();
    TheEngine().RunFrame();
    const auto entries = TheEngine().GetLog().Captured();
    // This one has to stop the test, because entries[0] below would be out of range if nothing was
    // logged.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Text, "std::runtime_error: the shop is closed");

    int answers = 0;
    // The throwing handler is replaced, and a second payment shows that the earlier failure did
    // not cut off the callback object from later messages.
    bridge.PayCallback = [&](const std::string&) { ++answers; };
    bridge.Pay("{}");
    tests::java::AwaitSdkIdle();
    EXPECT_TRUE(TheEngine().RunUntil([&] { return answers == 1; }, FrameLimit));
}

}  // namespace

// Messages sent by Java code through the player class: routed to the engine, delivered on the
// main thread in the next frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/java/JavaException.h"
#include "platform/java/JavaHandle.h"
#include "platform/java/JavaMessages.h"
#include "platform/java/JavaVm.h"
#include "platform/java/Player.h"
#include "tests/engine/TestEngine.h"
#include "tests/java/TestVm.h"

namespace {

using platform::java::JavaClass;
using platform::java::JavaException;
using platform::java::JavaObject;
using platform::java::JavaType;
using platform::java::MessageRoute;
using testing::HasSubstr;

// The defaulted equality lets a test compare the whole list of deliveries at once, so count, order
// and all three texts must match.
struct Sent {
    std::string Object, Method, Text;
    bool operator==(const Sent&) const = default;
};

// Keeps each message its route receives for as long as the object lives. The route comes last
// among the members on purpose: the mutex and the list exist before a message can arrive, and the
// route is destroyed before them.
class CollectingRoute {
public:
    CollectingRoute()
        : _route([this](std::string object, std::string method, std::string text) {
              // The handler may run on the SDK's thread while the test reads the list, so both
              // sides take the same mutex.
              std::lock_guard lock(_mutex);
              _sent.push_back(Sent{std::move(object), std::move(method), std::move(text)});
          }) {}
    std::vector<Sent> SentSoFar() {
        // Hands out a copy made under the lock, so the caller can compare it while further
        // messages come in.
        std::lock_guard lock(_mutex);
        return _sent;
    }

private:
    std::mutex _mutex;
    std::vector<Sent> _sent;
    MessageRoute _route;
};

JavaObject CurrentActivity() {
    return JavaClass::Find(platform::java::PlayerClassName)
        .GetStaticObject(platform::java::CurrentActivityField, JavaType{platform::java::ActivityClassName});
}

// Calls the player's static method directly on the test's thread, so by the time this returns the
// message has reached the route or the failure has come back as a JavaException.
void SendFromMainThread(const platform::java::Argument& object, const platform::java::Argument& method,
                        const platform::java::Argument& text) {
    const platform::java::Argument arguments[] = {object, method, text};
    // Through the generic core: the null texts below are typed null handles.
    platform::java::detail::Invoke(JavaClass::Find(platform::java::PlayerClassName), true, "sendMessage",
                                   platform::java::detail::ResultKind::Void, {}, arguments);
}

// A null that still carries its Java type, so the call is made with a string parameter although
// there is no object to take the type from.
JavaObject NullText() {
    return JavaObject(platform::java::CurrentEnv(), nullptr, JavaType{"java.lang.String"});
}

class JavaMessages : public testing::Test {
protected:
    // Answers are kept on the Java side, in a VM shared by the whole executable, so one test's
    // answers would otherwise show up in the next.
    void SetUp() override { tests::java::ClearSdkAnswers(); }
};

TEST_F(JavaMessages, AnswerFromTheSdkThreadReachesTheRoute) {
    CollectingRoute route;
    CurrentActivity().Call("init", "1.0.5");
    // The answer is sent from another thread; without this wait the checks below could run before
    // it.
    tests::java::AwaitSdkIdle();
    EXPECT_EQ(route.SentSoFar(), (std::vector<Sent>{{"PlixSdkBridgeCallback", "InitCallback", ""}}));
    EXPECT_EQ(tests::java::SdkAnswers(), "InitCallback from sample-sdk");
}

TEST_F(JavaMessages, WithoutRouteTheSenderGetsAnError) {
    // With no route alive, the exception is raised in the Java sender on the SDK's thread. It
    // shows up in the recorded answers, not as an exception from this call.
    CurrentActivity().Call("logout");
    tests::java::AwaitSdkIdle();
    EXPECT_THAT(
        tests::java::SdkAnswers(),
        HasSubstr("LogoutCallback failed: java.lang.IllegalStateException: no engine takes messages"));
}

// Null is treated by position: a null text is delivered as an empty one, while a null object name
// raises an exception in the caller.
TEST_F(JavaMessages, NullTextArrivesEmptyAndNullNamesAreRefused) {
    CollectingRoute route;
    const JavaObject none = NullText();
    SendFromMainThread("Target", "Method", none);
    EXPECT_EQ(route.SentSoFar(), (std::vector<Sent>{{"Target", "Method", ""}}));
    try {
        SendFromMainThread(none, "Method", "text");
        FAIL() << "a message without object name went out";
    } catch (const JavaException& failure) {
        EXPECT_EQ(failure.ClassName(), "java.lang.NullPointerException");
    }
}

TEST_F(JavaMessages, SinkFailureReachesTheJavaCaller) {
    // The failure crosses the border twice: the C++ exception becomes a Java RuntimeException for
    // the sender, and that comes back here as a JavaException with the message intact.
    MessageRoute route(
        [](std::string, std::string, std::string) { throw std::runtime_error("queue is closed"); });
    try {
        SendFromMainThread("Target", "Method", "text");
        FAIL() << "the failure was lost";
    } catch (const JavaException& failure) {
        EXPECT_EQ(failure.ClassName(), "java.lang.RuntimeException");
        EXPECT_EQ(failure.JavaMessage(), "queue is closed");
    }
}

TEST_F(JavaMessages, SecondRouteIsRefused) {
    CollectingRoute route;
    // The first route is still in scope here, and that is what makes the second constructor throw.
    EXPECT_THROW(MessageRoute([](std::string, std::string, std::string) {}), std::logic_error);
}

class RecordingComponent : public platform::engine::Component {
public:
    RecordingComponent() {
        RegisterMessageHandler("InitCallback", [this](const std::string& text) {
            Texts.push_back(text);
            Thread = std::this_thread::get_id();
        });
    }
    std::vector<std::string> Texts;
    std::thread::id Thread;
};

TEST_F(JavaMessages, EngineDeliversOnTheMainThreadInTheNextFrame) {
    testing_support::TemporaryFolder folder;
    platform::engine::Engine engine(testing_support::VirtualEngineOptions(folder.Path()));
    // Holds the engine by reference, so it is declared after the engine and thereby destroyed
    // before it.
    MessageRoute route([&engine](std::string object, std::string method, std::string text) {
        engine.PostMessage(std::move(object), std::move(method), std::move(text));
    });
    auto& component = engine.CreateObject("PlixSdkBridgeCallback").AddComponent<RecordingComponent>();
    CurrentActivity().Call("init", "1.0.5");
    tests::java::AwaitSdkIdle();
    // The SDK has already sent its answer, so an empty list here shows that posting only queues
    // the message and the handler waits for a frame.
    EXPECT_TRUE(component.Texts.empty());
    EXPECT_TRUE(engine.RunUntil([&] { return !component.Texts.empty(); }, 2));
    EXPECT_EQ(component.Texts, std::vector<std::string>{""});
    EXPECT_EQ(component.Thread, std::this_thread::get_id());
    // Exactly one frame was needed to deliver the message.
    EXPECT_EQ(engine.FrameCount(), 1u);
}

}  // namespace

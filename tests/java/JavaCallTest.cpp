// Calls into a real JVM: signatures derived from the C++ types, results, exceptions, handles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/java/JavaException.h"
#include "platform/java/JavaHandle.h"
#include "platform/java/JavaVm.h"
#include "platform/java/Player.h"
#include "tests/java/HandleEvents.h"
#include "tests/java/TestVm.h"

namespace {

using platform::java::JavaBridgeError;
using platform::java::JavaClass;
using platform::java::JavaException;
using platform::java::JavaObject;
using platform::java::JavaType;
using testing::ElementsAre;
using testing::HasSubstr;

// The failure to inject and the journal live outside the fixture object, so both are set back
// before each test, and the failure again afterwards.
class JavaCall : public testing::Test {
protected:
    void SetUp() override {
        tests::java::FailOn("");
        tests::java::ClearJournal();
    }
    void TearDown() override { tests::java::FailOn(""); }

    // The class handle is a temporary that ends with the return statement. The returned object
    // handle does not depend on it, and the tests go on calling through it.
    static JavaObject CurrentActivity() {
        return JavaClass::Find(platform::java::PlayerClassName)
            .GetStaticObject(platform::java::CurrentActivityField,
                             JavaType{platform::java::ActivityClassName});
    }
};

TEST_F(JavaCall, StaticIntResultIsTheJavaValue) {
    // The JVM runs inside the test process, so Java must report the same process id as getpid().
    EXPECT_EQ(JavaClass::Find("android.os.Process").CallStaticInt("myPid"), getpid());
    EXPECT_THAT(tests::java::JournalEntries(), ElementsAre("Process.myPid()"));
}

TEST_F(JavaCall, StaticFieldGivesTheCurrentActivity) {
    const JavaObject activity = CurrentActivity();
    // Stops here on null, because the calls below need a real object.
    ASSERT_FALSE(activity.IsNull());
    // Type names come back with slashes, although they are given with dots.
    EXPECT_EQ(activity.TypeName(), "android/app/Activity");
    EXPECT_EQ(activity.CallText("getPackageName"), tests::java::AppPackage);
}

TEST_F(JavaCall, ObjectResultsTravelAsTypedArguments) {
    const JavaObject activity = CurrentActivity();
    // The result type has to be named: a Java signature includes it, and the arguments say nothing
    // about it.
    const JavaObject packages =
        activity.CallObject("getPackageManager", JavaType{"android.content.pm.PackageManager"});
    const JavaObject intent = packages.CallObject(
        "getLaunchIntentForPackage", JavaType{"android.content.Intent"}, tests::java::AppPackage);
    ASSERT_FALSE(intent.IsNull());
    // The handle carries the type android/content/Intent, which becomes the parameter type in the
    // signature that is looked up.
    activity.Call("startActivity", intent);
    EXPECT_THAT(
        tests::java::JournalEntries(),
        ElementsAre("Activity.getPackageManager()",
                    "PackageManager.getLaunchIntentForPackage(com.example.game)",
                    "Activity.startActivity(Intent { cmp=com.example.game/sample.sdk.SampleSdkActivity })"));
}

TEST_F(JavaCall, NullResultKeepsItsTypeAndPassesAsNull) {
    const JavaObject activity = CurrentActivity();
    const JavaObject packages =
        activity.CallObject("getPackageManager", JavaType{"android.content.pm.PackageManager"});
    // No launch intent exists for this package, so Java returns null. A Java null has no type of
    // its own, so the handle keeps the declared one; the startActivity call below needs it to find
    // the method.
    const JavaObject intent = packages.CallObject("getLaunchIntentForPackage",
                                                  JavaType{"android.content.Intent"}, "com.example.other");
    EXPECT_TRUE(intent.IsNull());
    EXPECT_EQ(intent.TypeName(), "android/content/Intent");
    try {
        activity.Call("startActivity", intent);
        FAIL() << "a null intent was accepted";
    } catch (const JavaException& failure) {
        // The exception is thrown by the Java method itself, which shows that the null argument
        // went through the bridge.
        EXPECT_EQ(failure.ClassName(), "java.lang.NullPointerException");
        EXPECT_EQ(failure.JavaMessage(), "startActivity needs an intent");
    }
    // The entry is there although the call failed, so the journal is written before the method
    // throws.
    EXPECT_EQ(tests::java::JournalEntries().back(), "Activity.startActivity(null)");
}

TEST_F(JavaCall, JavaExceptionCarriesClassAndMessageAndIsCleared) {
    // The failure is chosen by class and method name, so the other calls in this test still work.
    tests::java::FailOn("Activity.finishAffinity");
    const JavaObject activity = CurrentActivity();
    try {
        activity.Call("finishAffinity");
        FAIL() << "the injected failure did not arrive";
    } catch (const JavaException& failure) {
        EXPECT_EQ(failure.ClassName(), "java.lang.IllegalStateException");
        EXPECT_EQ(failure.JavaMessage(), "injected failure in Activity.finishAffinity");
        // what() joins the class name and the message with a colon and a space.
        EXPECT_STREQ(failure.what(),
                     "java.lang.IllegalStateException: injected failure in Activity.finishAffinity");
    }
    // Cleared: the thread goes on calling Java.
    EXPECT_EQ(activity.CallText("getPackageName"), tests::java::AppPackage);
}

// One failing lookup and what it must report. `Lookup` is a plain function pointer, to which a
// lambda without captures converts.
struct LookupCase {
    const char* Name;
    void (*Lookup)();
    const char* JavaClassName;
    // The signature derived from the C++ types shows in the message.
    const char* Says;
};

class JavaLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(JavaLookup, FailureIsAJavaException) {
    try {
        GetParam().Lookup();
        FAIL() << "the lookup succeeded";
    } catch (const JavaException& failure) {
        // The class must match exactly; of the message only the telling part is compared, since
        // the JVM words the rest.
        EXPECT_EQ(failure.ClassName(), GetParam().JavaClassName);
        EXPECT_THAT(failure.JavaMessage(), HasSubstr(GetParam().Says));
    }
}

// CallStatic looks for a method without a result, so "myPid" is sought as myPid()V and not found,
// although it exists with an int result. The text "1" makes the parameter Ljava/lang/String; and
// no killProcess takes one. The lambda at the end names each case after its Name field.
INSTANTIATE_TEST_SUITE_P(
    MissingMembers, JavaLookup,
    testing::Values(LookupCase{"MissingClass", [] { JavaClass::Find("android.os.NoSuchThing"); },
                               "java.lang.ClassNotFoundException", "android.os.NoSuchThing"},
                    LookupCase{"MissingMethod",
                               [] { JavaClass::Find("android.os.Process").CallStatic("myPid"); },
                               "java.lang.NoSuchMethodError", "myPid()V"},
                    LookupCase{"WrongArgumentTypes",
                               [] { JavaClass::Find("android.os.Process").CallStatic("killProcess", "1"); },
                               "java.lang.NoSuchMethodError", "killProcess(Ljava/lang/String;)V"},
                    LookupCase{"MissingField",
                               [] {
                                   JavaClass::Find(platform::java::PlayerClassName)
                                       .GetStaticObject("noSuchField", JavaType{"java.lang.Object"});
                               },
                               "java.lang.NoSuchFieldError", "noSuchField"}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.Name); });

TEST(JavaText, TextsRoundTripThroughJavaAsUtf16) {
    const JavaClass system = JavaClass::Find("java.lang.System");
    // Chinese, an emoji outside the Basic Multilingual Plane, and a NUL: modified UTF-8 breaks the last two.
    const std::string text = std::string("正在加载 🎮 a") + '\0' + "b";
    // The text goes through as a std::string with its length, so the NUL in the middle does not
    // end it.
    system.CallStaticText("setProperty", "bridge.text", text);
    EXPECT_EQ(system.CallStaticText("getProperty", "bridge.text"), text);
    const JavaObject javaText =
        system.CallStaticObject("getProperty", JavaType{"java.lang.String"}, "bridge.text");
    // Java counts UTF-16 units: 4 Chinese characters, a space, 2 for the emoji's surrogate pair, a
    // space, "a", the NUL and "b", together 11.
    EXPECT_EQ(javaText.CallInt("length"), 4 + 1 + 2 + 1 + 1 + 1 + 1);
    // A Java null becomes an empty optional, which is different from an empty text.
    EXPECT_EQ(system.CallStaticText("getProperty", "bridge.absent"), std::nullopt);
}

// Records handle events from before the test body; the observer withdraws itself when the fixture
// ends. Tests that check the full event list keep their handles in an inner block, so the
// destructors have run before the list is read.
class JavaHandles : public testing::Test {
protected:
    void SetUp() override { _observer.Start(); }
    tests::java::HandleEvents _observer;
};

TEST_F(JavaHandles, OwnerChoosesTheReleaseOrder) {
    {
        JavaClass process = JavaClass::Find("android.os.Process");
        JavaClass player = JavaClass::Find(platform::java::PlayerClassName);
        JavaObject activity = player.GetStaticObject(platform::java::CurrentActivityField,
                                                     JavaType{platform::java::ActivityClassName});
        activity.Release();
        player.Release();
        // A second Release does nothing: the list below holds a single "-class" event for this
        // type. `process` is never released by hand, so its event comes last, from the destructor
        // at the end of the block.
        player.Release();
        EXPECT_TRUE(player.IsNull());
    }
    EXPECT_THAT(
        _observer.Events(),
        ElementsAre("+class android/os/Process", "+class platform/player/Player", "+android/app/Activity",
                    "-android/app/Activity", "-class platform/player/Player", "-class android/os/Process"));
}

TEST_F(JavaHandles, MovedHandleIsReleasedOnce) {
    {
        JavaClass first = JavaClass::Find("android.os.Process");
        JavaClass second = std::move(first);
        // A move leaves its source null, so only one of the two handles has something to release.
        EXPECT_TRUE(first.IsNull());
        EXPECT_EQ(second.CallStaticInt("myPid"), getpid());
        // Moves the handle back into the emptied variable. Neither move takes or releases
        // anything, so the one release comes at the end of the block.
        first = std::move(second);
    }
    EXPECT_THAT(_observer.Events(), ElementsAre("+class android/os/Process", "-class android/os/Process"));
}

TEST_F(JavaHandles, NullHandleIsRefusedBeforeJava) {
    // A default-constructed handle is null.
    const JavaObject none;
    try {
        none.Call("finishAffinity");
        FAIL() << "a call on a null handle went out";
    } catch (const JavaBridgeError& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("null Java handle"));
    }
}

TEST_F(JavaHandles, HandleReleasedOnAnUnattachedThread) {
    JavaClass process = JavaClass::Find("android.os.Process");
    // Release must work on a thread that was never attached to the VM, whereas looking up a class
    // there is refused. The join comes before `process` is read again, so the two threads do not
    // touch it at once.
    std::thread([&process] { process.Release(); }).join();
    EXPECT_TRUE(process.IsNull());
    EXPECT_EQ(_observer.Events().back(), "-class android/os/Process");
}

TEST(JavaThreads, UnattachedThreadIsRefused) {
    std::string refusal;
    std::thread([&refusal] {
        // Caught inside the thread, because an exception that leaves a thread's function ends the
        // process. The text is carried out and checked after the join.
        try {
            JavaClass::Find("android.os.Process");
        } catch (const JavaBridgeError& failure) {
            refusal = failure.what();
        }
    }).join();
    EXPECT_THAT(refusal, HasSubstr("not attached to the Java VM"));
}

TEST(JavaThreads, AttachedThreadCanCall) {
    // Zero is no valid answer from getpid(), so a call that never happened fails the comparison.
    std::int32_t pid = 0;
    std::thread([&pid] {
        // Declared first so that it lasts for the whole call; the temporary class handle is
        // released while the thread is still attached.
        platform::java::ThreadAttachment attachment;
        pid = JavaClass::Find("android.os.Process").CallStaticInt("myPid");
    }).join();
    EXPECT_EQ(pid, getpid());
}

TEST(JavaVm, SecondVmIsRefused) {
    // The refusal below only means something when a VM is already running.
    EXPECT_TRUE(platform::java::HasVm());
    try {
        platform::java::StartVm(platform::java::VmOptions{});
        FAIL() << "a second VM started";
    } catch (const JavaBridgeError& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("already runs"));
    }
}

}  // namespace

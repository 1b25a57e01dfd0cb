// A process without a Java VM, as in the editor: every Java call fails with a clear error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/java/JavaException.h"
#include "platform/java/JavaHandle.h"
#include "platform/java/JavaVm.h"
#include "tests/engine/TestEngine.h"

namespace {

using platform::java::JavaBridgeError;
using platform::java::JavaClass;
using testing::HasSubstr;

// Turns the expected failure into its text. Only JavaBridgeError is caught, so an exception of an
// unrelated type fails the test, and the fallback text matches none of the expected messages.
template <typename Action>
std::string FailureOf(Action action) {
    try {
        action();
    } catch (const JavaBridgeError& failure) {
        return failure.what();
    }
    return "no failure";
}

TEST(NoJavaVm, EveryCallFailsWithNoJavaBridge) {
    EXPECT_FALSE(platform::java::HasVm());
    EXPECT_THAT(FailureOf([] { JavaClass::Find("android.os.Process"); }), HasSubstr("no Java bridge"));
    EXPECT_THAT(FailureOf([] { platform::java::CurrentEnv(); }), HasSubstr("no Java bridge"));
    EXPECT_THAT(FailureOf([] { platform::java::ThreadAttachment attachment; }), HasSubstr("no Java bridge"));
    // This class handle was never looked up, yet the missing bridge is what gets reported.
    EXPECT_THAT(FailureOf([] { JavaClass().CallStaticInt("myPid"); }), HasSubstr("no Java bridge"));
}

TEST(NoJavaVm, LibraryThatCannotBeLoadedIsNamed) {
    platform::java::VmOptions options;
    options.LibJvm = "/nonexistent/libjvm.so";
    EXPECT_THAT(FailureOf([&] { platform::java::StartVm(options); }),
                HasSubstr("cannot load the Java VM library /nonexistent/libjvm.so"));
    // A library that loads but is no Java VM, which reaches a later check than the missing file
    // above.
    options.LibJvm = "libm.so.6";
    EXPECT_THAT(FailureOf([&] { platform::java::StartVm(options); }), HasSubstr("is not a Java VM library"));
    EXPECT_FALSE(platform::java::HasVm());
}

TEST(NoJavaVm, JavaHomeComesFirstWhenItHoldsALibJvm) {
    testing_support::TemporaryFolder home;
    const auto library = home.Path() / "lib/server/libjvm.so";
    // An empty file is enough, because the search only looks for the path and does not load the
    // library.
    testing_support::WriteFile(library, "");
    ASSERT_EQ(setenv("JAVA_HOME", home.Path().c_str(), 1), 0);
    EXPECT_EQ(platform::java::FindLibJvm(), library);
    // This folder does not exist, so the search has to go on to an installed VM. The test
    // therefore needs one on the machine.
    ASSERT_EQ(setenv("JAVA_HOME", (home.Path() / "elsewhere").c_str(), 1), 0);
    const auto installed = platform::java::FindLibJvm();
    ASSERT_TRUE(installed.has_value());
    EXPECT_TRUE(std::filesystem::exists(*installed));
    EXPECT_EQ(installed->filename(), "libjvm.so");
    // The environment belongs to the whole process, so the setting must not outlive the temporary
    // folder.
    unsetenv("JAVA_HOME");
}

}  // namespace

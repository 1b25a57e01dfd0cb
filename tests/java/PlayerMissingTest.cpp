// A VM whose class path lacks the player class: the start says so, and the VM still serves calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/java/JavaException.h"
#include "platform/java/JavaHandle.h"
#include "platform/java/JavaVm.h"

namespace {

TEST(JavaVmWithoutPlayer, StartNamesTheMissingPlayerClass) {
    platform::java::VmOptions options;
    options.ClassPath = "/nonexistent.jar";
    try {
        platform::java::StartVm(options);
        FAIL() << "the VM started without complaint";
    } catch (const platform::java::JavaBridgeError& failure) {
        EXPECT_THAT(failure.what(), testing::HasSubstr("has no player class platform.player.Player"));
    }
    EXPECT_TRUE(platform::java::HasVm());
    const auto handle = platform::java::JavaClass::Find("java.lang.ProcessHandle");
    EXPECT_FALSE(handle.IsNull());
    EXPECT_THROW(platform::java::JavaClass::Find("android.os.Process"), platform::java::JavaException);
}

}  // namespace

// The test JVM: a real Java VM running the project's Java side (the player class, the Android
// stand-ins and the sample SDK), started once by every test executable that includes this header.
//
// The installed app is "com.example.game" with the sample SDK activity as its launch activity,
// which is created at start-up and so is the player's current activity. Killing the own process
// is only recorded (the stand-ins' observe switch), so a test can look at a restart.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/java/JavaHandle.h"
#include "platform/java/JavaVm.h"

namespace tests::java {

inline constexpr const char* AppPackage = "com.example.game";
inline constexpr const char* LaunchActivity = "sample.sdk.SampleSdkActivity";

inline void StartTestVm(std::vector<std::string> extraOptions = {}) {
    platform::java::VmOptions options;
    options.ClassPath = LAUNCHER_JAVA_JAR;
    options.Options = {std::string("-Dstandin.package=") + AppPackage,
                       std::string("-Dstandin.launchActivity=") + LaunchActivity,
                       "-Dstandin.observeKill=true"};
    options.Options.insert(options.Options.end(), extraOptions.begin(), extraOptions.end());
    platform::java::StartVm(options);
    platform::java::JavaClass::Find("platform.standin.SystemStandIn")
        .CallStaticObject("launch", platform::java::JavaType{"android.app.Activity"});
}

inline platform::java::JavaClass Journal() {
    return platform::java::JavaClass::Find("platform.standin.CallJournal");
}

// The calls the stand-ins and the sample SDK recorded, one per element.
inline std::vector<std::string> JournalEntries() {
    const std::string dump = Journal().CallStaticText("dump").value_or("");
    std::vector<std::string> entries;
    for (std::size_t start = 0; start < dump.size();) {
        const std::size_t end = std::min(dump.find('\n', start), dump.size());
        entries.push_back(dump.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

inline void ClearJournal() { Journal().CallStatic("clear"); }
inline void FailOn(std::string_view call) { Journal().CallStatic("failOn", call); }

inline platform::java::JavaClass SampleSdk() { return platform::java::JavaClass::Find(LaunchActivity); }
// Returns when the sample SDK's thread has sent every answer asked for so far.
inline void AwaitSdkIdle() { SampleSdk().CallStatic("awaitIdle"); }
inline std::string SdkAnswers() { return SampleSdk().CallStaticText("answers").value_or(""); }
inline void ClearSdkAnswers() { SampleSdk().CallStatic("clearAnswers"); }

class VmEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartTestVm(); }
};

// One registration per executable, however many of its files include this header.
inline ::testing::Environment* const Vm = ::testing::AddGlobalTestEnvironment(new VmEnvironment);

}  // namespace tests::java

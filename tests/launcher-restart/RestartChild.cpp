// A player process that restarts at once: starts the JVM with the stand-ins (killing for real),
// then calls the restart. Exits with 3 if the restart returns, 4 if the JVM did not start.
#include <cstdio>
#include <exception>

#include "launcher/ProcessRestart.h"
#include "platform/java/JavaHandle.h"
#include "platform/java/JavaVm.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    try {
        platform::java::VmOptions options;
        options.ClassPath = LAUNCHER_JAVA_JAR;
        options.Options = {"-Dstandin.package=com.example.game",
                           "-Dstandin.launchActivity=sample.sdk.SampleSdkActivity",
                           std::string("-Dstandin.journal=") + argv[1]};
        platform::java::StartVm(options);
        platform::java::JavaClass::Find("platform.standin.SystemStandIn")
            .CallStaticObject("launch", platform::java::JavaType{"android.app.Activity"});
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 4;
    }
    platform::engine::Log log;
    game::launcher::RestartProcess("com.example.game", log);
    for (const auto& entry : log.Captured()) std::fprintf(stderr, "%s\n", entry.Text.c_str());
    return 3;
}

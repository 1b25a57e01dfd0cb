// launcher: the desktop player of the launcher's app folder.
#include <exception>
#include <iostream>

#include "tools/cli/ToolCommandLine.h"
#include "tools/launcher/Player.h"

// Binds each option to a member of PlayerOptions, so an option left out keeps the default written
// there. Nothing of the app is opened until parsing is done, and exceptions from RunPlayer become
// exit code 2, apart from the 1 of a failed launch.
int main(int argc, char** argv) {
    game::player::PlayerOptions options;
    CLI::App app{"Runs a launcher app folder on the desktop, as a phone would run the app."};
    app.add_option("--app", options.AppFolder, "App folder (resources/, data/, modules/)")->required();
    app.add_option("--sandbox", options.SandboxFolder,
                   "Sandbox (persistent data) folder; default <app>/sandbox");
    // The name is not checked here: an unknown one passes parsing, then makes MakeEngineOptions
    // throw, which ends in exit code 2.
    app.add_option("--platform", options.Platform,
                   "Platform to pretend to be: android, ios, linux, windows, macos, linux-server, "
                   "windows-server, macos-server")
        ->capture_default_str();
    app.add_flag("--editor", options.Editor, "Run as the engine's editor (modules by name, no packages)");
    // Frame counts are unsigned: without the check, -1 would wrap around to "never".
    app.add_option("--frames", options.MaxFrames, "Stop after this many frames (0: until the app quits)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--virtual-step-ms", options.VirtualStepMs,
                   "Use the virtual clock with this many ms of frame time per frame (0: real clock)");
    app.add_flag("--headless", options.Headless, "Render offscreen even when a display exists");
    // Only names the file. A picture also needs --screenshot-frame or --screenshot-on-retry, and
    // without this path those two do nothing. Both write to the same file.
    app.add_option("--screenshot", options.ScreenshotPath, "PNG file for screenshots");
    app.add_option("--screenshot-frame", options.ScreenshotFrame, "Take the screenshot at this frame")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--screenshot-on-retry", options.ScreenshotOnRetry,
                 "Take the screenshot when the retry panel shows");
    // Optional, so that 0 differs from leaving it out: 0 presses on the first frame that sees the
    // panel, and no value never presses.
    app.add_option("--press-retry-after", options.PressRetryAfter,
                   "Press the retry button by itself this many seconds after the retry panel shows");
    // --linger-frames and --linger-until take effect only with this flag, because the driver does
    // not look for an end without it.
    app.add_flag("--exit-on-launch", options.ExitOnLaunch,
                 "Exit 0 once the game's entry has returned and --linger-frames have passed, non-zero when "
                 "the launch fails; with the last-good fallback on (settings lastGoodFallback) it also "
                 "waits until the build counts as started (lastGoodFallback.startedAfterFrames)");
    app.add_option("--linger-frames", options.LingerFrames, "Frames to run on after the entry returned")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--linger-until", options.LingerUntil,
                   "With --exit-on-launch: also run on until a log line containing this text was written");
    app.add_option("--java-class-path", options.JavaClassPath, "Start a Java VM with this class path");
    app.add_option("--launch-activity", options.LaunchActivity,
                   "The app's launch activity class (with a Java VM)")
        ->capture_default_str();
    // Reaches the VM only when a class path is given, since StartJava is not called otherwise.
    app.add_option("--java-option", options.JavaOptions,
                   "A further Java VM option, e.g. -Dname=value (repeatable; with --java-class-path)");
    // Whether the file exists is not checked here; one that cannot be read makes RunPlayer throw
    // before the host is made.
    app.add_option(
        "--settings-override", options.SettingsOverride,
        "JSON file laid over the app settings member by member (objects merge, other values replace)");
    // The codes come from different places: 1 from PlayerDriver::WatchOutcome, 2 from the catch
    // below, 3 from RunPlayer. Keep this table in step when one of them changes.
    tools::cli::DescribeTool(
        app, "launcher",
        {{1, "with --exit-on-launch: the launch failed"},
         {2,
          "the command line or the app's settings are wrong, or the app cannot start (an app folder, "
          "settings file or Java VM it cannot use)"},
         {3, "with --exit-on-launch: --frames ran out before the launch ended"},
         {137, "the retry ladder ended in a restart, which kills the process (with --java-class-path)"}});
    // A value here means the run is over already, and it is passed on as the exit code.
    if (const auto exit = tools::cli::ParseCommandLine(app, argc, argv)) return *exit;
    try {
        return game::player::RunPlayer(options);
    } catch (const std::exception& e) {
        std::cerr << "launcher: " << e.what() << '\n';
        return 2;
    }
}

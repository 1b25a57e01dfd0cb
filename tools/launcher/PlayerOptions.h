// PlayerOptions: what the desktop player is told on its command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace game::player {

struct PlayerOptions {
    // The app folder: resources/, data/, modules/ (editor modules), lib/.
    std::string AppFolder;
    // The sandbox (persistent data) folder; defaults to <app>/sandbox.
    std::string SandboxFolder;
    // The platform the player pretends to be ("android", "ios", "linux", ...).
    std::string Platform = "linux";
    bool Editor = false;
    // Frames to run at most; 0 runs until the app quits.
    std::uint64_t MaxFrames = 0;
    // Milliseconds of frame time per frame under the virtual clock; 0 uses the real clock.
    double VirtualStepMs = 0;
    // Render offscreen even when a display exists.
    bool Headless = false;
    std::string ScreenshotPath;
    std::optional<std::uint64_t> ScreenshotFrame;
    bool ScreenshotOnRetry = false;
    // Presses the retry button by itself this many seconds (frame time) after the panel shows.
    std::optional<double> PressRetryAfter;
    // Ends the player: non-zero when the launch fails, zero once the game's entry has returned
    // (after LingerFrames more frames) and, with the last-good fallback on, the build counts as
    // started, so a test of the fallback finds a started build to fall back to.
    bool ExitOnLaunch = false;
    std::uint64_t LingerFrames = 120;
    // With ExitOnLaunch: after the entry has returned, the player also runs on until a log line
    // containing this text has been written (answers that arrive from other threads, such as the
    // SDK's), within MaxFrames. Empty: no such wait.
    std::string LingerUntil;
    // Java class path; when set, the player starts a Java VM and creates the launch activity.
    std::string JavaClassPath;
    std::string LaunchActivity = "sample.sdk.SampleSdkActivity";
    // Further options for the Java VM (e.g. "-Dname=value"), after the player's own.
    std::vector<std::string> JavaOptions;
    // A JSON file laid over the app's settings member by member: an object merges into the
    // object of the same name at any depth, anything else replaces (e.g. {"deployment":
    // {"cdnServer": ...}} changes that one host).
    std::string SettingsOverride;
};

}  // namespace game::player

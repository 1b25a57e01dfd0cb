// AppSettings: the app's settings (the settings resource with the player's override laid over it),
// read once as one typed value when the launch's host is made, before any frame runs or any
// request goes out. Every section the launcher or its launch screen reads is read and checked
// here, so a mistake anywhere stops the app at start with one message instead of failing a later
// step of the launch. LauncherHost keeps the value and provides it to the engine as a service;
// the launch's steps read it with AppSettingsOf(engine), the launch screen its notice
// (view::LaunchNotice) as a service of its own.
//
// Adding a section: a struct for its values with
//     static <Struct> FromSection(const nlohmann::json* section);   // null: the section is absent
//     static std::span<const platform::json::SettingKey> SettingKeys() noexcept;
// (its key table next to its reading code, one line a key), a member of AppSettings below, and one
// line in the section table of AppSettings.cpp naming the section, its keys and that member. The
// start-up check then refuses unknown keys in it and every value its FromSection refuses, and the
// test of docs/settings.md asks for a row for each of its keys.
//
// Reading touches the settings and the CA bundle's file, nothing else; the value is plain data
// (any thread once made). The service is the host's: main thread.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <vector>

#include "launcher/DeploymentSettings.h"
#include "launcher/LastGoodBuild.h"
#include "launcher/LaunchScreenProgress.h"
#include "launcher/OutcomeReporter.h"
#include "launcher/ReleaseSignature.h"
#include "launcher/RolloutChoice.h"
#include "platform/json/SettingKey.h"
#include "platform/web/WebSettings.h"
#include "view/LaunchNotice.h"

namespace platform::engine {
class Engine;
}

namespace game::launcher {

struct AppSettings {
    DeploymentSettings Deployment;
    // Without DataFolder, which comes from the app's paths.
    platform::web::WebSettings Web;
    view::LaunchNotice Notice;
    LaunchScreenSettings LaunchScreen;
    SigningSettings ReleaseSigning;
    FallbackSettings LastGoodFallback;
    OutcomeReportSettings OutcomeReports;
    RolloutSettings Rollout;
    // With the editor: the game's modules to load by name before the launch, in order.
    std::vector<std::string> EditorModules;
};

// Reads `settings` (the app's whole settings) into one value. On success every key is known, the
// deployment hosts are all given as https:// hosts, every section's values are of their type and
// range and a CA bundle the web settings name is a file that can be read. On failure throws
// std::runtime_error for the first problem: platform::json::JsonError "unknown setting
// <section>.<key>: did you mean <key>?" (or listing the known keys when none is near), what the
// section's FromSection throws, or "web setting \"caBundle\" names no file that can be read:
// <path>: <reason>".
AppSettings ReadAppSettings(const nlohmann::json& settings);

// The top level of the app's settings: every section the launcher reads, with its keys.
std::span<const platform::json::SettingKey> AppSettingSections() noexcept;

// The value `engine`'s host read. Throws std::logic_error when no host provided one.
const AppSettings& AppSettingsOf(const platform::engine::Engine& engine);

}  // namespace game::launcher

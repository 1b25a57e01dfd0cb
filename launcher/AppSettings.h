// AppSettings: the app's settings (the settings resource with the player's override laid over it)
// checked as a whole when the launch's host is made, before any frame runs or any request goes out.
//
// The sections the launcher reads are listed in one table in AppSettings.cpp, each with the table
// of keys its reader keeps next to its reading code (AppInfo, DeploymentSettings, WebSettings,
// LauncherView's notice). A new section joins with one line there, a new key of a section with
// one line in its reader's table.
//
// Main thread; reads the engine's settings and the CA bundle's file, nothing else.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <span>

#include "platform/json/SettingKey.h"

namespace game::launcher {

// On success every key is known, the deployment hosts are all given as https:// hosts, the web
// settings are well formed and a CA bundle they name is a file that can be read. On failure throws
// std::runtime_error for the first problem: platform::json::JsonError "unknown setting
// <section>.<key>: did you mean <key>?" (or listing the known keys when none is near), what
// DeploymentSettings and WebSettings throw for a missing or malformed value, or "web setting
// \"caBundle\" names no file that can be read: <path>: <reason>".
void CheckAppSettings(const nlohmann::json& settings);

// The top level of the app's settings: every section the launcher reads, with its keys.
std::span<const platform::json::SettingKey> AppSettingSections() noexcept;

}  // namespace game::launcher

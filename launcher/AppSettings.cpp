/*
 * Turns the settings JSON into one AppSettings by walking a table whose rows pair a section's name
 * and keys with the function that reads it. ReadAppSettings first checks the key names against
 * that table, then calls the readers in its order, each filling its own member of the same value.
 * An absent section reaches its reader as null, so defaults are the reader's business. The first
 * exception ends the walk, and the partly filled value is never returned.
 */
#include "launcher/AppSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/engine/AppInfo.h"
#include "platform/engine/Engine.h"
#include "platform/json/SettingsFile.h"

namespace game::launcher {

namespace {

using platform::json::SettingKey;

[[noreturn]] void ThrowUnreadableBundle(const std::filesystem::path& bundle, const std::string& reason) {
    throw std::runtime_error("web setting \"caBundle\" names no file that can be read: " + bundle.string() +
                             ": " + reason);
}

// A FIFO or a device is refused before it is opened, so the check never waits on one.
void CheckCaBundle(const std::filesystem::path& bundle) {
    // No bundle named is valid and ends the check here.
    if (bundle.empty()) return;
    std::error_code error;
    // Follows symbolic links, so a link to a regular file passes.
    const auto status = std::filesystem::status(bundle, error);
    if (error) ThrowUnreadableBundle(bundle, error.message());
    if (!std::filesystem::is_regular_file(status)) ThrowUnreadableBundle(bundle, "not a regular file");
    // Opened only to learn whether this process may read it; the handle closes on return.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(bundle.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) ThrowUnreadableBundle(bundle, std::strerror(errno));
}

using SectionReader = void (*)(const nlohmann::json* section, AppSettings& into);

// Gives all plain sections one function signature: the member's type picks the FromSection to
// call, so Deployment uses DeploymentSettings::FromSection.
template <auto Member>
void ReadSection(const nlohmann::json* section, AppSettings& into) {
    using Section = std::remove_cvref_t<decltype(into.*Member)>;
    into.*Member = Section::FromSection(section);
}

void ReadWeb(const nlohmann::json* section, AppSettings& into) {
    // FromJson takes a value and not a pointer, so an absent section is read as an empty object.
    into.Web = platform::web::WebSettings::FromJson(section ? *section : nlohmann::json::object());
    CheckCaBundle(into.Web.CaBundle);
}

// Names are appended in file order with duplicates kept; an absent section leaves the list empty.
void ReadEditorModules(const nlohmann::json* section, AppSettings& into) {
    if (section == nullptr) return;
    if (!section->is_array())
        throw std::runtime_error("setting 'editorModules' must be a list of module names");
    for (const auto& name : *section) {
        if (!name.is_string())
            throw std::runtime_error("setting 'editorModules' must be a list of module names");
        into.EditorModules.push_back(name.get<std::string>());
    }
}

struct Section {
    SettingKey Key;
    // Null for the sections read elsewhere: "app" by the engine, "scene" by the player, "fonts" by
    // the UI toolkit.
    SectionReader Read = nullptr;
};

// In the order they are checked, which is the order a mistake is reported in.
const Section Sections[] = {
    {{"app", platform::engine::AppInfo::SettingKeys()}},
    {{"deployment", DeploymentSettings::SettingKeys()}, &ReadSection<&AppSettings::Deployment>},
    {{"web", platform::web::WebSettings::SettingKeys()}, &ReadWeb},
    {{"notice", view::LaunchNotice::SettingKeys()}, &ReadSection<&AppSettings::Notice>},
    {{"launchScreen", LaunchScreenSettings::SettingKeys()}, &ReadSection<&AppSettings::LaunchScreen>},
    {{"releaseSigning", SigningSettings::SettingKeys()}, &ReadSection<&AppSettings::ReleaseSigning>},
    {{"lastGoodFallback", FallbackSettings::SettingKeys()}, &ReadSection<&AppSettings::LastGoodFallback>},
    {{"outcomeReports", OutcomeReportSettings::SettingKeys()}, &ReadSection<&AppSettings::OutcomeReports>},
    {{"rollout", RolloutSettings::SettingKeys()}, &ReadSection<&AppSettings::Rollout>},
    {{"scene"}},
    {{"fonts"}},
    {{"editorModules"}, &ReadEditorModules},
};

}  // namespace

std::span<const SettingKey> AppSettingSections() noexcept {
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    static const auto keys = [] {
        std::vector<SettingKey> keys;
        for (const Section& section : Sections) keys.push_back(section.Key);
        return keys;
    }();
    return keys;
}

AppSettings ReadAppSettings(const nlohmann::json& settings) {
    // Comes before any section is read, so a misspelled key is reported ahead of a bad value,
    // wherever either stands.
    platform::json::CheckKnownKeys(settings, AppSettingSections());
    AppSettings read;
    for (const Section& section : Sections) {
        if (section.Read == nullptr) continue;
        const auto member = settings.find(std::string(section.Key.Name));
        // Only a missing key gives a null pointer. "editorModules": null arrives as a JSON null
        // and is refused as not being a list.
        section.Read(member == settings.end() ? nullptr : &*member, read);
    }
    return read;
}

const AppSettings& AppSettingsOf(const platform::engine::Engine& engine) {
    return engine.GetService<AppSettings>();
}

}  // namespace game::launcher

/*
 * Builds the override as one JSON object, with the same base URL for all three hosts, and writes
 * it out after the caller's additions are merged.
 */
#include "tests/engine/ServerOverride.h"

#include "platform/json/SettingsFile.h"
#include "tests/engine/TestEngine.h"

namespace testing_support {

std::filesystem::path WriteServerOverride(const std::filesystem::path& folder, const std::string& baseUrl,
                                          const std::string& trustPem, const nlohmann::json& more,
                                          std::string_view name) {
    const auto caBundle = folder / "ca.pem";
    if (!trustPem.empty()) WriteFile(caBundle, trustPem);
    nlohmann::json override = {
        {"deployment", {{"platformHost", baseUrl}, {"cdnServer", baseUrl}, {"logHost", baseUrl}}},
        {"web", {{"caBundle", caBundle.string()}}}};
    // Merged after the defaults are set, so a host or web setting given by the caller replaces the
    // one above.
    platform::json::MergeSettings(override, more);
    const auto path = folder / name;
    WriteFile(path, override.dump());
    return path;
}

}  // namespace testing_support

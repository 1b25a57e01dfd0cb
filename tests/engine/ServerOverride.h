// The settings override of a launch against one test server on loopback: the version service,
// the content server and the remote log service all at the server's address, and the server's
// authority the whole of what is trusted. What every player-process test writes before it starts
// the player with --settings-override.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace testing_support {

// Writes `trustPem` (the authority's PEM text; empty when the server wrote that file itself, as
// DevServerOptions::TrustPemPath does) to <folder>/ca.pem, and the override pointing the three
// hosts at `baseUrl` ("https://127.0.0.1:<port>") and trusting that file alone, with `more` laid
// over it member by member (other web settings, a signing key, another host), as <folder>/<name>.
// Returns the override's path. Throws what writing a file throws.
std::filesystem::path WriteServerOverride(const std::filesystem::path& folder, const std::string& baseUrl,
                                          const std::string& trustPem = {},
                                          const nlohmann::json& more = nlohmann::json::object(),
                                          std::string_view name = "override.json");

}  // namespace testing_support

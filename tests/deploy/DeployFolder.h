// A deploy folder in a temporary folder, with release entries whose answers name made-up digests:
// the channel moves and the services read entries, never the packages themselves.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "tests/engine/TestEngine.h"
#include "tools/deploy/DeployLayout.h"

namespace deploy_test {

class DeployFolder {
public:
    const std::filesystem::path& Path() const noexcept { return _folder.Path(); }

    // Adds release `id` serving `appVersions` ("MIN..MAX"), its digests made from `id`; returns
    // its answer.
    nlohmann::ordered_json AddRelease(const std::string& id, const std::string& appVersions = "..");

    // The answer text the services give a request, and its decoded JSON.
    tools::deploy::VersionAnswer Ask(const std::string& gameVersion, int buildType = 0,
                                     bool isPre = false) const;

private:
    testing_support::TemporaryFolder _folder;
};

// The digest release `id`'s answer names for `module`.
std::string DigestOf(const std::string& id, const std::string& module);

}  // namespace deploy_test

/*
 * Fills a temporary deploy folder with release entries and puts version requests to the deploy
 * tools over that same folder. AddRelease derives the digests, metas name, counter and version
 * text from the id and returns the answer it stored, so a test can compare it with what a later
 * Ask gives.
 */
#include "tests/deploy/DeployFolder.h"

#include "packages/Md5Digest.h"

namespace deploy_test {

// The seed is module@id, so release 7's core digest is the MD5 of "Game.Core@7", and a test can
// work it out without reading the entry.
std::string DigestOf(const std::string& id, const std::string& module) {
    const std::string seed = module + "@" + id;
    return game::packages::Md5Hex(std::span(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()));
}

nlohmann::ordered_json DeployFolder::AddRelease(const std::string& id, const std::string& appVersions) {
    tools::deploy::ReleaseEntry entry;
    entry.Id = id;
    entry.Made = tools::deploy::UtcNow();
    entry.AppVersions = game::packages::ParseAppVersionRange(appVersions);
    entry.Modules = {{"Game.Core", DigestOf(id, "Game.Core")}, {"Game.Main", DigestOf(id, "Game.Main")}};
    entry.AsmMetas = "metas" + id;
    // std::stoull throws for an id that does not begin with a number, and it does so before
    // anything is written.
    entry.Counter = std::stoull(id);  // as if each were signed with its id as counter
    // Copies values out of Modules and AsmMetas, so both must be filled first.
    entry.Answer = {{"retcode", 0},
                    {"platform", 1},
                    {"serverVersion", "1.0." + id},
                    {"resVersion", 0},
                    {"isAuditing", 0},
                    {"isPre", 0},
                    {"manifest", ""},
                    {"asmCore", entry.Modules["Game.Core"]},
                    {"asmMain", entry.Modules["Game.Main"]},
                    {"asmMetas", entry.AsmMetas},
                    {"url", ""},
                    {"wss", ""}};
    tools::deploy::WriteReleaseEntry(Path(), entry);
    return entry.Answer;
}

tools::deploy::VersionAnswer DeployFolder::Ask(const std::string& gameVersion, int buildType,
                                               bool isPre) const {
    return tools::deploy::AnswerVersionRequest(Path(), buildType, gameVersion, isPre);
}

}  // namespace deploy_test

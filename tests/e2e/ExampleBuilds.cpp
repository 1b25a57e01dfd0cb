/*
 * Translates a build variant into one release request, has WriteRelease pack it into the given
 * folder, and returns the resulting digests and metadata tag as the build's identity.
 */
#include "tests/e2e/ExampleBuilds.h"

namespace e2e_support {

game::launcher::BuildIdentity PackExampleBuild(const std::filesystem::path& release, ExampleBuild build,
                                               const game::packages::pack::SigningRequest& signing,
                                               const game::packages::pack::AnswerFields& fields) {
    using game::packages::pack::ModuleInput;
    const std::filesystem::path images = LAUNCHER_IMAGES_DIR;
    // Only the image files differ for the aborting build; the module is still packed as Game.Main,
    // so the player loads it under the usual name.
    const std::string main = build == ExampleBuild::Aborting ? "Game.Main.Aborting" : "Game.Main";
    game::packages::pack::ReleaseRequest request;
    // Game.Core stays first and Game.Main second, because the identity below reads the summary's
    // digests by position.
    request.Modules = {ModuleInput{"Game.Core", images / "Game.Core.so", images / "Game.Core.debug"},
                       ModuleInput{"Game.Main", images / (main + ".so"), images / (main + ".debug")}};
    request.MetadataPackage = LAUNCHER_APP_DIR "/data/metadata.bytes";
    request.Encoder.HighCompression = build == ExampleBuild::GoodRepacked;
    request.Folder = release;
    request.Host = {LAUNCHER_PLAYER};
    request.Signing = signing;
    request.Answer = fields;
    // Whole packages, as the tests of these builds count them (PatchLaunchTest covers patches).
    request.PatchLimit = 0;
    const auto summary = game::packages::pack::WriteRelease(request);
    return game::launcher::BuildIdentity{summary.Modules[0].Digest, summary.Modules[1].Digest,
                                         summary.MetadataTag};
}

}  // namespace e2e_support

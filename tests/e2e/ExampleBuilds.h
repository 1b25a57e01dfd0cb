// ExampleBuilds: the example game packed as a release a test serves, in the variants the release
// safety and health tests launch: the good build, one whose Game.Main aborts in its entry, and the
// good build packed anew (high compression: other package digests, same code).
//
// Packs from the build's images folder and app folder (LAUNCHER_IMAGES_DIR, LAUNCHER_APP_DIR) for
// the player (LAUNCHER_PLAYER); the release folder's older packages stay. Throws what
// WriteRelease throws. Main thread of the test.
#pragma once

#include <filesystem>

#include "launcher/LastGoodBuild.h"
#include "tools/launcher-pack/Release.h"

namespace e2e_support {

enum class ExampleBuild { Good, Aborting, GoodRepacked };

// Writes `build` into `release` and makes it the release's answer (with `fields` in it); returns
// its identity.
game::launcher::BuildIdentity PackExampleBuild(const std::filesystem::path& release, ExampleBuild build,
                                               const game::packages::pack::SigningRequest& signing = {},
                                               const game::packages::pack::AnswerFields& fields = {});

}  // namespace e2e_support

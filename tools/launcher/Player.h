// Player: the desktop player. It opens an app folder, makes the engine and the platform's
// services, builds the app's first scene and runs frames until the app quits.
//
// App folder layout: resources/ (built-in resources: build_mark, settings, panels, fonts, art),
// data/ (the shipped data folder), modules/ (the modules the editor already has). The first
// scene is the "scene" list of the settings: objects by name with components by registered name.
#pragma once

#include "tools/launcher/PlayerOptions.h"

namespace game::player {

// Runs the app; returns the process exit code. Failures to set up throw std::runtime_error.
int RunPlayer(const PlayerOptions& options);

}  // namespace game::player

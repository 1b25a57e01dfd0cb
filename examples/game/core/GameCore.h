// Game.Core: the sample game's shared code, loaded before Game.Main.
#pragma once

#include <string>

namespace game::core {

// A line that names the build the game runs, from the settings the launcher published.
std::string DescribeBuild();

// Game.Core's own static method, callable by name through its reflection table.
void Hello();

}  // namespace game::core

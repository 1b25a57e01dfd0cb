// The example's Game.Main with one function more: the smallest change a new build of a module makes.
#include "main/GameMain.cpp"

namespace game::main {

std::string DescribeRelease() { return "release of " + game::core::DescribeBuild(); }

}  // namespace game::main

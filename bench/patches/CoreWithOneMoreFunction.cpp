// The example's Game.Core with one function more: the smallest change a new build of a module makes.
#include "core/GameCore.cpp"

namespace game::core {

std::string DescribeRelease() { return "release of " + DescribeBuild(); }

}  // namespace game::core

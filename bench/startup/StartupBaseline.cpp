// The start-up baseline: a program that loads the same system libraries as the player (it links
// them all and keeps them loaded) and paints one frame with the same offscreen renderer, then
// ends. What the player takes beyond this to its first frame is its own start-up.
#include <cstdio>

#include "bench/startup/FirstFrame.h"

int main() {
    if (!bench_startup::PaintFirstFrame()) return 1;
    std::printf("first frame painted\n");
    return 0;
}

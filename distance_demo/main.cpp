/*
 * Runs the distance demo's program record on the SDL host.
 */
#include "distance_demo/distance_demo.h"
#include "platform/sdl/sdl_host.h"

int main() { return platform::sdl::run(distance_demo::program); }

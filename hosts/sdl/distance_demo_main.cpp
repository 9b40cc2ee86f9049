#include "distance_demo/distance_demo.h"
#include "icons/distance_demo_icon.h"
#include "platform/sdl/sdl_host.h"

int main(int argc, char** argv) { return platform::sdl::run(distance_demo::program, argc, argv, icons::distance_demo); }

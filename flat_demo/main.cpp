/*
 * Runs the flat-shading demo on the SDL host, whose result becomes the exit status.
 */
#include "flat_demo/flat_demo.h"
#include "platform/sdl/sdl_host.h"

int main() { return platform::sdl::run(flat_demo::program); }

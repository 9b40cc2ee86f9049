#include "distance_demo/distance_demo.h"
#include "icons/distance_demo_icon.h"
#include "hosts/sdl/sdl_host.h"

// DEMOS_MENU_NAME: the desktop entry's Name= (CMakeLists.txt).
int main(int argc, char** argv) { return sdl::run(distance_demo::program, argc, argv, icons::distance_demo, DEMOS_MENU_NAME); }

#include "flat_demo/flat_demo.h"
#include "icons/flat_demo_icon.h"
#include "hosts/sdl/sdl_host.h"

// DEMOS_MENU_NAME: the desktop entry's Name= (CMakeLists.txt).
int main(int argc, char** argv) { return sdl::run(flat_demo::program, argc, argv, icons::flat_demo, DEMOS_MENU_NAME); }

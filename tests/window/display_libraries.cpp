// The display libraries stay loaded until the test process ends.
//
// SDL_Quit unloads the GL and EGL drivers it loaded for the offscreen window (Mesa's software renderer and
// what it pulls in). Those drivers keep blocks they allocated in their own globals and do not free them when
// unloaded; once their data is unmapped, the leak check at exit finds nothing pointing at the blocks and,
// because the code that allocated them is gone too, cannot even name it (the stacks end in an unknown module,
// out of reach of any suppression). Kept loaded, the blocks stay reachable from the drivers' globals as they
// are in any long-lived process, and the leak check still covers every allocation of ours.
#include <dlfcn.h>

extern "C" int dlclose(void*) {
    return 0;
}

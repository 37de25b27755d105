// Address sanitizer builds only, linked into every test executable: dlclose
// leaves each module loaded. The leak check runs at exit, and a leak inside
// a module unloaded by then (Mesa's driver and its LLVM, unloaded as soon
// as a display closes) has no name to report or to suppress; a module that
// is still mapped has one. Our own modules stay loaded the same way, so a
// leak inside them is reported with its whole stack.
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) int dlclose(void*) { return 0; }

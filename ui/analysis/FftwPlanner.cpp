// FFTW's planner keeps global state for the whole process, which it shares
// with every other FFTW user the host has loaded, other plug-ins among them;
// each open interface plans on its own thread. A lock of ours could not
// cover the others' plans: FFTW's own planner lock does, once it is switched
// on, for every plan made or destroyed in the process from then on.
#include "ui/analysis/FftwPlanner.h"

#include <dlfcn.h>
#include <fftw3.h>

namespace korvane {

void MakeFftwPlannerThreadSafe() {
  static const bool done = [] {
    fftw_make_planner_thread_safe();
    // The switch leaves hooks into FFTW's threads library inside FFTW's
    // planner. Hosts unload an interface module when its view closes (some
    // at every close); if the threads library went with it while another
    // plug-in still holds FFTW, that plug-in's next plan would call into
    // unmapped code. So the threads library stays loaded for the process's
    // life: opened again, already loaded, with unloading turned off. FFTW
    // itself, which it needs, stays with it, so its planner's memory is no
    // longer lost with each unload and made again at the next open.
    Dl_info library{};
    if (dladdr(reinterpret_cast<void*>(&fftw_make_planner_thread_safe), &library) != 0 &&
        library.dli_fname != nullptr) {
      (void)dlopen(library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return true;
  }();
  (void)done;
}

}  // namespace korvane

// A module that switches FFTW's planner lock on, as the interface module
// does before its first plan, for a test that unloads it again.
#include "ui/analysis/FftwPlanner.h"

extern "C" __attribute__((visibility("default"))) void korvane_test_make_planner_safe() {
  korvane::MakeFftwPlannerThreadSafe();
}

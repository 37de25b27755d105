// A window on the analyser's calls into FFTW, for the tests that link
// FftwProbe.cpp with the linker options -Wl,--wrap=fftw_plan_dft_r2c_1d,
// --wrap=fftw_destroy_plan and --wrap=fftw_execute: every such call made by
// the library passes through here first.
#pragma once

#include <fftw3.h>

#include <atomic>

namespace fftw_probe {

/// Counts of the planner calls.
struct PlannerCounts {
  std::atomic<int> plans{0};
  std::atomic<int> destroys{0};
  std::atomic<int> unguarded{0};  // plans and destroys outside the analysis's planner lock
};

/// The process's planner counts.
PlannerCounts& Planner();

/// Called with the plan at each fftw_execute, before the transform runs.
using ExecuteHook = void (*)(fftw_plan plan, void* context);

/// Installs a hook for fftw_execute (nullptr removes it).
void SetExecuteHook(ExecuteHook hook, void* context);

/// Number of fftw_execute calls so far.
int ExecuteCount();

}  // namespace fftw_probe

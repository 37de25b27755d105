// A module with FFTW linked in as the interface module links it, for the
// tests that load it beside the system's FFTW: it plans and destroys under
// the analysis's planner lock and tells which FFTW it planned with.
#include "ui/analysis/FftwPlanner.h"

#include <fftw3.h>

#include <vector>

/// Plans and destroys real transforms of sizes first .. first + 39 in the
/// module's FFTW; returns the address of the planner function it called, or
/// nullptr when a plan was refused.
extern "C" __attribute__((visibility("default"))) const void* korvane_test_plan_in_module(int first) {
  for (int n = first; n < first + 40; ++n) {
    std::vector<double> in(static_cast<size_t>(n));
    std::vector<fftw_complex> out(static_cast<size_t>(n / 2 + 1));
    const korvane::FftwPlannerHold hold;
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    if (plan == nullptr) return nullptr;
    fftw_destroy_plan(plan);
  }
  return reinterpret_cast<const void*>(&fftw_plan_dft_r2c_1d);
}

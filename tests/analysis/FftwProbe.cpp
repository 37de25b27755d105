/*
 * Counts the wrapped FFTW calls, then forwards each with its arguments unchanged; planner calls
 * are also checked for the lock, and executes first go through the hook, if one is installed.
 */
#include "FftwProbe.h"

#include "ui/analysis/FftwPlanner.h"

extern "C" {
fftw_plan __real_fftw_plan_dft_r2c_1d(int n, double* in, fftw_complex* out, unsigned flags);
void __real_fftw_destroy_plan(fftw_plan plan);
void __real_fftw_execute(fftw_plan plan);
}

namespace fftw_probe {
namespace {

std::atomic<ExecuteHook> executeHook{nullptr};
std::atomic<void*> executeContext{nullptr};
std::atomic<int> executeCount{0};

// Counts one plan or destroy, and whether the calling thread held the
// analysis's planner lock.
void PlannerCall(std::atomic<int>& counter) {
  PlannerCounts& counts = Planner();
  counter.fetch_add(1);
  if (!korvane::FftwPlannerHold::HeldHere()) {
    // Comes on top of the caller's counter: one unlocked plan raises both plans and unguarded by
    // 1.
    counts.unguarded.fetch_add(1);
  }
}

}  // namespace

PlannerCounts& Planner() {
  static PlannerCounts counts;
  return counts;
}

void SetExecuteHook(ExecuteHook hook, void* context) {
  // The context goes in first, so an execute that loads the new hook finds its context already
  // stored.
  executeContext.store(context);
  executeHook.store(hook);
}

int ExecuteCount() { return executeCount.load(); }

}  // namespace fftw_probe

extern "C" {

fftw_plan __wrap_fftw_plan_dft_r2c_1d(int n, double* in, fftw_complex* out, unsigned flags) {
  // Counted before planning, so a refused plan counts too.
  fftw_probe::PlannerCall(fftw_probe::Planner().plans);
  return __real_fftw_plan_dft_r2c_1d(n, in, out, flags);
}

void __wrap_fftw_destroy_plan(fftw_plan plan) {
  fftw_probe::PlannerCall(fftw_probe::Planner().destroys);
  __real_fftw_destroy_plan(plan);
}

void __wrap_fftw_execute(fftw_plan plan) {
  // Counted before the hook runs, so a hook reading ExecuteCount finds its own call included.
  fftw_probe::executeCount.fetch_add(1);
  if (fftw_probe::ExecuteHook hook = fftw_probe::executeHook.load()) {
    hook(plan, fftw_probe::executeContext.load());
  }
  __real_fftw_execute(plan);
}

}  // extern "C"

#include "FftwProbe.h"

#include <chrono>
#include <thread>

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

// Marks one planner call for its lifetime. The short pause at the entry
// widens the window in which an unguarded second caller would be seen.
class PlannerEntry {
 public:
  PlannerEntry() {
    PlannerCounts& counts = Planner();
    const int now = counts.inside.fetch_add(1) + 1;
    int most = counts.mostInside.load();
    while (now > most && !counts.mostInside.compare_exchange_weak(most, now)) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ~PlannerEntry() { Planner().inside.fetch_sub(1); }
  PlannerEntry(const PlannerEntry&) = delete;
  PlannerEntry& operator=(const PlannerEntry&) = delete;
};

}  // namespace

PlannerCounts& Planner() {
  static PlannerCounts counts;
  return counts;
}

void SetExecuteHook(ExecuteHook hook, void* context) {
  executeContext.store(context);
  executeHook.store(hook);
}

int ExecuteCount() { return executeCount.load(); }

}  // namespace fftw_probe

extern "C" {

fftw_plan __wrap_fftw_plan_dft_r2c_1d(int n, double* in, fftw_complex* out, unsigned flags) {
  fftw_probe::PlannerEntry entry;
  fftw_probe::Planner().plans.fetch_add(1);
  return __real_fftw_plan_dft_r2c_1d(n, in, out, flags);
}

void __wrap_fftw_destroy_plan(fftw_plan plan) {
  fftw_probe::PlannerEntry entry;
  fftw_probe::Planner().destroys.fetch_add(1);
  __real_fftw_destroy_plan(plan);
}

void __wrap_fftw_execute(fftw_plan plan) {
  fftw_probe::executeCount.fetch_add(1);
  if (fftw_probe::ExecuteHook hook = fftw_probe::executeHook.load()) {
    hook(plan, fftw_probe::executeContext.load());
  }
  __real_fftw_execute(plan);
}

}  // extern "C"

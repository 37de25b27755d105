// Hosts unload an interface module when its view closes, while other
// plug-ins in the same process go on using FFTW. The planner lock switched
// on by the module lives in FFTW's threads library: these tests unload the
// module and then plan as another plug-in would. This executable links only
// FFTW itself, as such a plug-in does; the threads library comes with the
// module.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fftw3.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Loads the module, switches the lock on through it and unloads it.
void LoadSwitchAndUnload() {
  void* module = dlopen(KORVANE_FFTW_PLANNER_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto* makeSafe = reinterpret_cast<void (*)()>(dlsym(module, "korvane_test_make_planner_safe"));
  ASSERT_NE(makeSafe, nullptr) << dlerror();
  makeSafe();
  dlclose(module);
}

// Plans and destroys transforms of a few sizes on two threads at once.
void PlanOnTwoThreads() {
  auto plan = [](int first) {
    for (int n = first; n < first + 40; ++n) {
      std::vector<double> in(static_cast<size_t>(n));
      std::vector<fftw_complex> out(static_cast<size_t>(n / 2 + 1));
      fftw_plan p = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
      if (p == nullptr) {
        std::abort();
      }
      fftw_destroy_plan(p);
    }
  };
  std::thread a(plan, 64);
  std::thread b(plan, 200);
  a.join();
  b.join();
}

}  // namespace

TEST(FftwPlannerUnload, ThreadsLibraryStaysLoadedOnceTheLockIsOn) {
  LoadSwitchAndUnload();
  // The library holding the planner's hooks outlives the module.
  EXPECT_NE(dlopen("libfftw3_threads.so.3", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(FftwPlannerUnload, AnotherFftwUserPlansAfterTheModuleIsUnloaded) {
  // In a child process: without the mend the first plan jumps into the
  // unloaded threads library and the child dies of a segmentation fault.
  EXPECT_EXIT(
      {
        LoadSwitchAndUnload();
        PlanOnTwoThreads();
        PlanOnTwoThreads();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

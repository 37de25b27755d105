// Hosts load an interface module when a view opens and unload it when it
// closes, while other plug-ins in the same process go on using the system's
// FFTW. The module's FFTW is its own copy, with its symbols local to it:
// this executable links the system's FFTW alone, as such a plug-in does,
// and loads a module with FFTW linked in as the interface module links it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fftw3.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using PlanInModule = const void* (*)(int first);

// Plans and destroys transforms of 10 sizes from first on, each measured
// anew, in this executable's FFTW; aborts when one is refused.
void PlanHere(int first) {
  for (int n = first; n < first + 10; ++n) {
    std::vector<double> in(static_cast<size_t>(n));
    std::vector<fftw_complex> out(static_cast<size_t>(n / 2 + 1));
    fftw_plan p = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_MEASURE);
    if (p == nullptr) {
      std::abort();
    }
    fftw_destroy_plan(p);
  }
}

}  // namespace

TEST(FftwPlannerUnload, TheModulePlansInAnFftwOfItsOwn) {
  void* module = dlopen(KORVANE_FFTW_PLANNER_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto plan = reinterpret_cast<PlanInModule>(dlsym(module, "korvane_test_plan_in_module"));
  ASSERT_NE(plan, nullptr) << dlerror();
  const void* planner = plan(64);
  ASSERT_NE(planner, nullptr) << "the module's FFTW refused a plan";
  EXPECT_NE(planner, reinterpret_cast<const void*>(&fftw_plan_dft_r2c_1d));
  // Nothing of FFTW is visible from outside the module.
  EXPECT_EQ(dlsym(module, "fftw_plan_dft_r2c_1d"), nullptr);
  EXPECT_EQ(dlsym(module, "fftw_execute"), nullptr);
  dlclose(module);
}

TEST(FftwPlannerUnload, AnotherFftwUserPlansOnWhileTheModuleIsLoadedPlannedInAndUnloaded) {
  // In a child process, so that a corrupted planner ends it with its cause.
  EXPECT_EXIT(
      {
        std::atomic<bool> stop{false};
        std::thread other([&] {
          for (int round = 0; !stop.load(); ++round) PlanHere(200 + 10 * (round % 32));
        });
        for (int round = 0; round < 6; ++round) {
          void* module = dlopen(KORVANE_FFTW_PLANNER_MODULE, RTLD_NOW | RTLD_LOCAL);
          if (module == nullptr) std::exit(2);
          auto plan = reinterpret_cast<PlanInModule>(dlsym(module, "korvane_test_plan_in_module"));
          if (plan == nullptr || plan(64 + 40 * round) == nullptr) std::exit(3);
          dlclose(module);
        }
        stop.store(true);
        other.join();
        PlanHere(600);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

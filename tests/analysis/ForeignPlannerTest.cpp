// The analyser in a host process where someone else plans with FFTW too:
// another plug-in, on a thread of its own, measuring transforms of sizes
// never planned before while interfaces open and close beside it. FFTW's
// planner is one for the whole process, so both sides must be under one
// lock. The race runs in a child process, so that the corruption it
// causes without that lock (crashes, a plan refused, freed memory freed
// again) ends the child and fails the test with its cause.
#include "ui/analysis/Spectrum.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

namespace {

// Rounds on each side. Every round plans sizes not planned before, so each
// is measured anew; a dozen corrupted the planner in every run without the
// common lock.
constexpr int kRounds = 12;

// Exit statuses of the child.
constexpr int kClean = 0;
constexpr int kSpectrumFailed = 3;
constexpr int kForeignPlanFailed = 4;

// The foreign plug-in: real and complex transforms of sizes of its own,
// each measured anew, planned and destroyed in turn.
void ForeignPlanner(const std::atomic<bool>& stop, std::atomic<int>& failures) {
  for (int round = 0; round < kRounds && !stop.load(); ++round) {
    const int n = 100 + 6 * round;
    double* in = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(n));
    fftw_plan real = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    fftw_plan complex = fftw_plan_dft_1d(n, out, out, FFTW_FORWARD, FFTW_MEASURE);
    if (real == nullptr || complex == nullptr) {
      failures.fetch_add(1);
    }
    if (real != nullptr) {
      fftw_destroy_plan(real);
    }
    if (complex != nullptr) {
      fftw_destroy_plan(complex);
    }
    fftw_free(out);
    fftw_free(in);
  }
}

// The child: one interface is open before the other plug-in starts; then
// interfaces open and close at changing sample rates beside its planning.
int Race() {
  std::atomic<bool> stop{false};
  std::atomic<int> foreignFailures{0};
  try {
    Spectrum first(480, 4800.0, 60.0f, 3, "");
    std::thread foreign(ForeignPlanner, std::cref(stop), std::ref(foreignFailures));
    bool failed = false;
    for (int round = 0; round < kRounds && !failed; ++round) {
      const int n = 64 + 6 * round;
      try {
        Spectrum view(n, 10.0 * n, 60.0f, 3, "");
      } catch (const std::exception& e) {
        std::fprintf(stderr, "round %d: %s\n", round, e.what());
        failed = true;
      }
    }
    stop.store(failed);
    foreign.join();
    if (failed) {
      return kSpectrumFailed;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kSpectrumFailed;
  }
  return foreignFailures.load() == 0 ? kClean : kForeignPlanFailed;
}

TEST(ForeignPlanner, AnalysersAndAnotherPluginPlanSafelyInOneProcess) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _exit(Race());
  }
  // A corrupted planner may also spin for ever: the child gets a minute,
  // many times what the race takes.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the process hung in the planner";
  }
  ASSERT_EQ(ended, child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "the process died of signal " << WTERMSIG(status) << " ("
                                    << strsignal(WTERMSIG(status)) << ")";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), kSpectrumFailed) << "an analyser could not be built";
  EXPECT_NE(WEXITSTATUS(status), kForeignPlanFailed) << "the other plug-in's planner refused a plan";
  EXPECT_EQ(WEXITSTATUS(status), kClean);
}

}  // namespace

// The interface in a host process where another plug-in plans with the
// system's FFTW on a thread of its own, started before the view opens and
// measuring transforms of sizes never planned before all the while the
// view opens, analyses and draws a stream, and closes. The view plans in
// an FFTW of its own, so neither side can disturb the other's planner,
// whoever started first. Each run is a child process of its own, so that
// a corrupted planner (a crash, a plan refused, memory freed twice) ends
// it and fails the test with its cause.
#include "host/TwoTone.h"
#include "host/UIHost.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace korvane::test;

namespace {

constexpr int kRuns = 20;

// Exit statuses of a run.
constexpr int kClean = 0;
constexpr int kViewFailed = 3;
constexpr int kForeignPlanFailed = 4;

// The other plug-in: real and complex transforms of sizes of its own, each
// measured anew, planned and destroyed in turn until told to stop.
void ForeignPlanner(const std::atomic<bool>& stop, std::atomic<int>& rounds, std::atomic<int>& failures) {
  for (int round = 0; !stop.load(); ++round) {
    const int n = 100 + 6 * (round % 400);
    double* in = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(n));
    fftw_plan real = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    fftw_plan complex = fftw_plan_dft_1d(n, out, out, FFTW_FORWARD, FFTW_MEASURE);
    if (real == nullptr || complex == nullptr) {
      failures.fetch_add(1);
    }
    if (real != nullptr) fftw_destroy_plan(real);
    if (complex != nullptr) fftw_destroy_plan(complex);
    fftw_free(out);
    fftw_free(in);
    rounds.fetch_add(1);
  }
}

// One run: the other plug-in plans first; then a view opens, takes a
// fifth of a second of a stream, draws it, and closes.
int OneRun() {
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::atomic<int> failures{0};
  std::thread foreign(ForeignPlanner, std::cref(stop), std::ref(rounds), std::ref(failures));
  while (rounds.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int status = kClean;
  {
    UIHost ui;
    if (!ui.instantiate()) {
      std::fprintf(stderr, "the interface did not open:\n%s\n", ui.log().dump().c_str());
      status = kViewFailed;
    } else {
      ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, true, 48000.0f));
      TwoTone tone(48000.0, 60.0, 1000.0, 0.1f);
      std::vector<float> left(1600), right(1600);
      for (int window = 0; window < 6; ++window) {
        tone.fill(left.data(), right.data(), 1600);
        ui.portEvent(ui.messages().rawAudio(left.data(), right.data(), 1600));
        ui.drain();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ui.cleanup();
    }
  }
  stop.store(true);
  foreign.join();
  if (status != kClean) return status;
  return failures.load() == 0 ? kClean : kForeignPlanFailed;
}

}  // namespace

TEST(ForeignPlanner, AViewOpensDrawsAndClosesBesideAnotherPluginAlreadyPlanning) {
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1) + " of " + std::to_string(kRuns));
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      _exit(OneRun());
    }
    // A corrupted planner may also spin for ever: a run gets a minute, many
    // times what it takes.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the process hung";
    }
    ASSERT_EQ(ended, child);
    ASSERT_FALSE(WIFSIGNALED(status))
        << "the process died of signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), kViewFailed) << "the view did not open";
    ASSERT_NE(WEXITSTATUS(status), kForeignPlanFailed) << "the other plug-in's planner refused a plan";
    ASSERT_EQ(WEXITSTATUS(status), kClean);
  }
}

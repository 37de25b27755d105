// The analyser across threads: several interfaces planning at once, and the
// host thread feeding frames at full speed while the interface thread
// analyses. Run under ThreadSanitizer too; the planner counts and the
// window checks cover what it cannot see inside libfftw3.
#include "FftwProbe.h"
#include "support/SpectrumProbe.h"
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <latch>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

// Analysers planning on several threads at once make and destroy every plan
// under the analysis's planner lock, and every plan is destroyed.
TEST(SpectrumThreads, EveryPlanIsMadeAndDestroyedUnderThePlannerLock) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 8;
  fftw_probe::PlannerCounts& counts = fftw_probe::Planner();
  const int plansBefore = counts.plans.load();
  const int destroysBefore = counts.destroys.load();

  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &start] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        // A size no other round uses, so that every plan is measured anew
        // rather than taken from what the planner learnt before.
        const int n = 96 + 6 * (round * kThreads + t);
        Spectrum s(n, n * 10.0, 60.0f, 3, "");
        Spectrum other(2 * n, n * 20.0, 60.0f, 3, "");
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Each Spectrum plans its short window and, per channel, the three
  // longer windows of the low end.
  constexpr int kPlansPerSpectrum = 1 + 2 * 3;
  EXPECT_EQ(counts.plans.load() - plansBefore, kPlansPerSpectrum * 2 * kThreads * kRounds);
  EXPECT_EQ(counts.destroys.load() - destroysBefore, kPlansPerSpectrum * 2 * kThreads * kRounds);
  EXPECT_EQ(counts.unguarded.load(), 0);
}

namespace {

using P = SpectrumProbe;

// Frame n (from 0) carries v = n + 1 on the left and -v on the right; every
// value up to 2^24 is exact in a float, so each sample tells its frame.
constexpr int kFrames = 16000000;
// The host thread holds back after each segment until the interface thread
// has analysed one more window, so analysis and intake overlap all through
// the run on any machine.
constexpr int kSegment = 500000;

struct WindowCheck {
  const Spectrum* spectrum = nullptr;
  std::atomic<long> transforms{0};
  long badWindows = 0;
  long unpaired = 0;
  long outOfOrder = 0;
  float lastLeftEnd = 0.0f;
  float previousEnd = 0.0f;
  std::string firstProblem;

  void Problem(long& counter, const std::string& what) {
    if (counter++ == 0 && firstProblem.empty()) {
      firstProblem = what;
    }
  }

  // On the interface thread, inside ComputeSpectrum: the window just put
  // into the transform's input must be one contiguous piece of the signal
  // (zeros before frame 1), the right channel from the same moment as the
  // left, and each moment later than the one before by whole hops.
  static void OnExecute(fftw_plan plan, void* context) {
    auto* self = static_cast<WindowCheck*>(context);
    const Spectrum& s = *self->spectrum;
    if (plan != P::Plan(s)) {
      return;
    }
    const bool right = (self->transforms.fetch_add(1) % 2) == 1;
    const float sign = right ? -1.0f : 1.0f;
    const int n = s.FftSize();
    const std::span<const double> in = P::FftInput(s);
    const std::span<const double> window = P::Window(s);
    auto sample = [&](int i) { return sign * static_cast<float>(in[i] / window[i]); };

    int zeros = 0;
    while (zeros < n && sample(zeros) == 0.0f) {
      ++zeros;
    }
    if (zeros == n || sample(zeros) < 1.0f || (zeros > 0 && sample(zeros) != 1.0f)) {
      self->Problem(self->badWindows,
                    std::to_string(zeros) + " zeros, then " +
                        (zeros < n ? std::to_string(sample(zeros)) : std::string("nothing")));
      return;
    }
    const float first = sample(zeros);
    for (int i = zeros + 1; i < n; ++i) {
      if (sample(i) != first + static_cast<float>(i - zeros)) {
        self->Problem(self->badWindows, "sample " + std::to_string(i) + " is " + std::to_string(sample(i)) +
                                            " after " + std::to_string(sample(i - 1)));
        return;
      }
    }
    const float end = sample(n - 1);
    if (!right) {
      self->lastLeftEnd = end;
      return;
    }
    if (end != self->lastLeftEnd) {
      self->Problem(self->unpaired, "right window ends at " + std::to_string(end) + ", left at " +
                                        std::to_string(self->lastLeftEnd));
    }
    const long step = static_cast<long>(end) - static_cast<long>(self->previousEnd);
    if (step <= 0 || step % s.HopLength() != 0) {
      self->Problem(self->outOfOrder, "window end moved by " + std::to_string(step));
    }
    self->previousEnd = end;
  }
};

// The shown trace block must be a whole block of the signal or still zeros.
bool TraceIsWhole(Spectrum& s) {
  const P::Stereo<float> shown = P::ShownTrace(s);
  const float* left = shown.left.data();
  const float* right = shown.right.data();
  const int n = s.FftSize();
  if (left[0] == 0.0f) {
    for (int i = 0; i < n; ++i) {
      if (left[i] != 0.0f || right[i] != 0.0f) return false;
    }
    return true;
  }
  if (std::fmod(left[0] - 1.0f, static_cast<float>(n)) != 0.0f) return false;
  for (int i = 0; i < n; ++i) {
    if (left[i] != left[0] + static_cast<float>(i) || right[i] != -left[i]) return false;
  }
  return true;
}

}  // namespace

struct IntakeCase {
  int slots;
  int framesPerMessage;  // 0: one EvaluateSample per frame
};

void PrintTo(const IntakeCase& c, std::ostream* os) {
  *os << c.slots << " slots, " << c.framesPerMessage << " frames per message";
}

class SpectrumIntakeThreads : public ::testing::TestWithParam<IntakeCase> {};

TEST_P(SpectrumIntakeThreads, EveryAnalysedWindowIsOnePieceOfTheSignal) {
  const int slots = GetParam().slots;
  const int batch = GetParam().framesPerMessage;
  Spectrum s(4800, 48000.0, 60.0f, slots, "");
  WindowCheck check;
  check.spectrum = &s;
  fftw_probe::SetExecuteHook(&WindowCheck::OnExecute, &check);

  std::atomic<bool> done{false};
  std::thread host([&s, &done, &check, batch] {
    // At each segment's end the host thread holds back while a window is
    // queued, until the interface thread has analysed one more. While none
    // is queued it feeds on: a window whose pop was still under way when
    // the segment's moments came has made them all skip, and only new
    // frames bring the next window.
    long target = 0;
    auto holdBack = [&s, &check, &target] {
      while (check.transforms.load() < target && P::QueueLength(s) > 0) {
        std::this_thread::yield();
      }
    };
    std::vector<float> message(2 * static_cast<size_t>(batch));
    for (int n = 0; n < kFrames;) {
      holdBack();
      if (batch == 0) {
        const float v = static_cast<float>(n + 1);
        s.EvaluateSample(v, -v);
        ++n;
      } else {
        for (int i = 0; i < batch; ++i) {
          message[2 * i] = static_cast<float>(n + i + 1);
          message[2 * i + 1] = -message[2 * i];
        }
        s.EvaluateSamples(message.data(), batch);
        n += batch;
      }
      if (n % kSegment == 0) {
        target = check.transforms.load() + 2;
      }
    }
    done.store(true);
  });

  long brokenTraces = 0;
  // The interface thread consumes once per frame; a loop that retakes the
  // queue's lock without pause could starve the host thread of it on a
  // loaded machine, so give the processor up between passes.
  while (!done.load()) {
    P::ConsumeSlots(s);
    brokenTraces += !TraceIsWhole(s);
    std::this_thread::yield();
  }
  host.join();
  const long analysedWhileFeeding = check.transforms.load() / 2;
  while (P::QueueLength(s) > 0) {
    P::ConsumeSlots(s);
  }
  P::ConsumeSlots(s);
  fftw_probe::SetExecuteHook(nullptr, nullptr);

  EXPECT_EQ(check.badWindows, 0) << check.firstProblem;
  EXPECT_EQ(check.unpaired, 0) << check.firstProblem;
  EXPECT_EQ(check.outOfOrder, 0) << check.firstProblem;
  EXPECT_EQ(brokenTraces, 0);
  EXPECT_EQ(check.transforms.load() % 2, 0);
  // Every segment but perhaps the last saw one more window analysed.
  EXPECT_GE(analysedWhileFeeding, kFrames / kSegment - 1);
  RecordProperty("analysed", std::to_string(check.transforms.load() / 2));
  // The newest complete block is shown once the host thread has stopped.
  EXPECT_TRUE(TraceIsWhole(s));
  EXPECT_EQ(P::ShownTrace(s).left[s.FftSize() - 1], static_cast<float>(kFrames - kFrames % s.FftSize()));
}

// 1000 divides the segment, so the pauses fall between messages.
INSTANTIATE_TEST_SUITE_P(Feeds, SpectrumIntakeThreads,
                         ::testing::Values(IntakeCase{1, 0}, IntakeCase{3, 0}, IntakeCase{1, 1000},
                                           IntakeCase{3, 1000}),
                         [](const ::testing::TestParamInfo<IntakeCase>& info) {
                           return std::to_string(info.param.slots) + "slots_" +
                                  (info.param.framesPerMessage == 0
                                       ? std::string("perFrame")
                                       : std::to_string(info.param.framesPerMessage) + "perMessage");
                         });

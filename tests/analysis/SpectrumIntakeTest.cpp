// The intake of frames and the hand-over to the analysis: which samples
// land in which slot and trace block, the bounded queue, and the consumer.
#include "FftwProbe.h"
#include "support/SpectrumProbe.h"
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

namespace {

using P = SpectrumProbe;

// At 48 kHz: N = 4800, S = 3, a hop of 1600 frames.
class Intake : public ::testing::Test {
 protected:
  Intake() : s(std::make_unique<Spectrum>(4800, 48000.0, 60.0f, 3, "")) {}

  // Frames numbered from 1: frame n carries n on the left and -n on the
  // right, so every sample tells where it came from.
  void Feed(int frames) {
    for (int i = 0; i < frames; ++i) {
      ++fed;
      s->EvaluateSample(static_cast<float>(fed), -static_cast<float>(fed));
    }
  }

  // True when block holds zeros for the frames before 1, then frames
  // last - N + 1 .. last (left), or their negatives (right).
  ::testing::AssertionResult Holds(const float* block, int last, bool right) const {
    const int n = s->FftSize();
    for (int i = 0; i < n; ++i) {
      const int frame = last - n + 1 + i;
      const float want = frame < 1 ? 0.0f : static_cast<float>(right ? -frame : frame);
      if (block[i] != want) {
        return ::testing::AssertionFailure() << "sample " << i << " is " << block[i] << ", want " << want;
      }
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult SlotHolds(int slot, int last) const {
    const P::Stereo<const float> windows = P::Slot(*s, slot);
    ::testing::AssertionResult left = Holds(windows.left.data(), last, false);
    return left ? Holds(windows.right.data(), last, true) : left;
  }

  ::testing::AssertionResult TraceShows(int last) {
    P::TakeTraceBlock(*s);
    const P::Stereo<float> shown = P::ShownTrace(*s);
    ::testing::AssertionResult left = Holds(shown.left.data(), last, false);
    return left ? Holds(shown.right.data(), last, true) : left;
  }

  std::unique_ptr<Spectrum> s;
  int fed = 0;
};

// Records the last frame of every window the analysis transforms.
struct Transforms {
  const Spectrum* spectrum;
  std::vector<int> lastFrames;
  std::vector<bool> rightChannel;

  static void Record(fftw_plan plan, void* context) {
    auto* self = static_cast<Transforms*>(context);
    const Spectrum& s = *self->spectrum;
    if (plan != P::Plan(s)) {
      return;
    }
    const int n = s.FftSize();
    const float last = static_cast<float>(P::FftInput(s)[n - 1] / P::Window(s)[n - 1]);
    self->lastFrames.push_back(static_cast<int>(last < 0 ? -last : last));
    self->rightChannel.push_back(last < 0);
  }
};

class ProbedIntake : public Intake {
 protected:
  ProbedIntake() : transforms{s.get(), {}, {}} {
    fftw_probe::SetExecuteHook(&Transforms::Record, &transforms);
  }
  ~ProbedIntake() override { fftw_probe::SetExecuteHook(nullptr, nullptr); }

  Transforms transforms;
};

}  // namespace

TEST(EvaluateSamples, MatchesOneCallPerFrame) {
  // Batches that end short of, exactly on and far past the block ends and
  // analysis moments; the queue is drained now and then, as a frame drawn
  // would, so both sides keep taking windows.
  for (int batch : {1, 7, 1599, 1600, 1601, 4800, 10000}) {
    Spectrum byFrame(4800, 48000.0, 60.0f, 3, "");
    Spectrum byBatch(4800, 48000.0, 60.0f, 3, "");
    std::vector<float> frames;
    int n = 0;
    for (int message = 0; message < 40; ++message) {
      const int count = batch + (message % 3);
      frames.clear();
      for (int i = 0; i < count; ++i, ++n) {
        frames.push_back(static_cast<float>(n + 1));
        frames.push_back(-static_cast<float>(n + 1));
        byFrame.EvaluateSample(frames[2 * i], frames[2 * i + 1]);
      }
      byBatch.EvaluateSamples(frames.data(), count);
      const P::Intake batched = P::IntakeOf(byBatch);
      const P::Intake framed = P::IntakeOf(byFrame);
      ASSERT_EQ(batched.ringPos, framed.ringPos) << "batch " << batch << ", message " << message;
      ASSERT_EQ(batched.hopCountdown, framed.hopCountdown) << "batch " << batch << ", message " << message;
      ASSERT_EQ(batched.writeSlot, framed.writeSlot) << "batch " << batch << ", message " << message;
      ASSERT_EQ(P::QueueLength(byBatch), P::QueueLength(byFrame))
          << "batch " << batch << ", message " << message;
      for (int slot = 0; slot < 3; ++slot) {
        const P::Stereo<const float> batchSlot = P::Slot(byBatch, slot);
        const P::Stereo<const float> frameSlot = P::Slot(byFrame, slot);
        for (int i = 0; i < 4800; ++i) {
          ASSERT_EQ(batchSlot.left[i], frameSlot.left[i]) << "batch " << batch;
          ASSERT_EQ(batchSlot.right[i], frameSlot.right[i]) << "batch " << batch;
        }
      }
      P::TakeTraceBlock(byFrame);
      P::TakeTraceBlock(byBatch);
      const P::Stereo<float> batchTrace = P::ShownTrace(byBatch);
      const P::Stereo<float> frameTrace = P::ShownTrace(byFrame);
      for (int i = 0; i < 4800; ++i) {
        ASSERT_EQ(batchTrace.left[i], frameTrace.left[i]);
        ASSERT_EQ(batchTrace.right[i], frameTrace.right[i]);
      }
      if (message % 5 == 4) {
        while (P::QueueLength(byFrame) > 0) P::PopReadySlot(byFrame);
        while (P::QueueLength(byBatch) > 0) P::PopReadySlot(byBatch);
      }
    }
  }
  Spectrum s(4800, 48000.0, 60.0f, 3, "");
  s.EvaluateSamples(nullptr, 0);
  EXPECT_EQ(P::IntakeOf(s).ringPos, 0);
  EXPECT_EQ(P::IntakeOf(s).hopCountdown, 1600);
}

TEST_F(Intake, FirstAnalysisMomentQueuesZerosThenTheFirstHop) {
  Feed(1599);
  EXPECT_EQ(P::QueueLength(*s), 0);
  Feed(1);
  ASSERT_EQ(P::QueueLength(*s), 1);
  int slot = -1;
  ASSERT_TRUE(P::PeekReadySlot(*s, slot));
  EXPECT_EQ(slot, 0);
  // 3200 zeros, then frames 1 .. 1600.
  EXPECT_TRUE(SlotHolds(0, 1600));
  EXPECT_EQ(P::IntakeOf(*s).writeSlot, 1);
  EXPECT_EQ(P::IntakeOf(*s).hopCountdown, 1600);
}

TEST_F(Intake, TraceShowsZerosUntilTheFirstBlockThenTheLatestBlock) {
  Feed(4799);
  EXPECT_TRUE(TraceShows(0));
  Feed(1);
  EXPECT_TRUE(TraceShows(4800));
  Feed(4799);
  EXPECT_TRUE(TraceShows(4800));
  Feed(1);
  EXPECT_TRUE(TraceShows(9600));
}

TEST_F(Intake, ShownTraceBlockIsNeverRefilledWhileTheHostRunsAhead) {
  Feed(4800);
  ASSERT_TRUE(TraceShows(4800));
  const float* shownLeft = P::ShownTrace(*s).left.data();
  // A burst of five blocks with no frame drawn in between: the block being
  // shaded keeps its samples, and the next take finds the newest block.
  Feed(5 * 4800);
  EXPECT_TRUE(Holds(shownLeft, 4800, false));
  EXPECT_TRUE(Holds(P::ShownTrace(*s).right.data(), 4800, true));
  EXPECT_TRUE(TraceShows(6 * 4800));
  Feed(4800 + 10);
  EXPECT_TRUE(TraceShows(7 * 4800));
}

TEST_F(Intake, BlockAndAnalysisOnTheSameFrameEndWithThatFrame) {
  Feed(4800);
  // The third analysis moment falls on the frame that completes the block.
  ASSERT_EQ(P::QueueLength(*s), 3);
  EXPECT_EQ(P::IntakeOf(*s).ringPos, 0);
  EXPECT_TRUE(SlotHolds(2, 4800));
  EXPECT_TRUE(TraceShows(4800));
}

TEST_F(Intake, FullQueueSkipsFurtherMoments) {
  Feed(3 * 1600);
  ASSERT_EQ(P::QueueLength(*s), 3);
  Feed(5 * 1600);
  EXPECT_EQ(P::QueueLength(*s), 3);
  // The queued windows are untouched by the skipped moments.
  EXPECT_TRUE(SlotHolds(0, 1600));
  EXPECT_TRUE(SlotHolds(1, 3200));
  EXPECT_TRUE(SlotHolds(2, 4800));
  EXPECT_EQ(P::IntakeOf(*s).writeSlot, 0);
  EXPECT_EQ(P::IntakeOf(*s).hopCountdown, 1600);
}

TEST_F(ProbedIntake, ConsumerTakesThreeSlotsOldestFirst) {
  Feed(6 * 1600);
  P::ConsumeSlots(*s);
  EXPECT_EQ(P::QueueLength(*s), 0);
  // Left, then right, of each slot, oldest first.
  EXPECT_EQ(transforms.lastFrames, (std::vector<int>{1600, 1600, 3200, 3200, 4800, 4800}));
  EXPECT_EQ(transforms.rightChannel, (std::vector<bool>{false, true, false, true, false, true}));

  // The spectra left behind are those of the newest slot.
  const std::span<const float> slot2 = P::Slot(*s, 2).left;
  std::vector<float> newest(slot2.begin(), slot2.end());
  std::vector<float> expected(s->BinCount());
  P::ComputeSpectrum(*s, newest, expected);
  for (int i = 0; i < s->BinCount(); ++i) {
    ASSERT_EQ(P::Levels(*s).left[i], expected[i]) << i;
  }

  // The next moment after the drain refills slot 0 with the latest window.
  transforms.lastFrames.clear();
  Feed(1600);
  EXPECT_TRUE(SlotHolds(0, 7 * 1600));
  P::ConsumeSlots(*s);
  EXPECT_EQ(transforms.lastFrames, (std::vector<int>{7 * 1600, 7 * 1600}));
}

TEST_F(ProbedIntake, NoNewSlotKeepsTheSameSpectrum) {
  Feed(1600);
  P::ConsumeSlots(*s);
  ASSERT_EQ(transforms.lastFrames.size(), 2u);
  const P::Stereo<float> levels = P::Levels(*s);
  const std::vector<float> left(levels.left.begin(), levels.left.end());
  const std::vector<float> right(levels.right.begin(), levels.right.end());
  EXPECT_GT(left[0], -180.0f);
  Feed(1599);
  for (int call = 0; call < 2; ++call) {
    P::ConsumeSlots(*s);
    EXPECT_EQ(transforms.lastFrames.size(), 2u);
    EXPECT_EQ(std::vector<float>(levels.left.begin(), levels.left.end()), left);
    EXPECT_EQ(std::vector<float>(levels.right.begin(), levels.right.end()), right);
  }
}

TEST_F(ProbedIntake, ConsumerTakesAtMostWhatIsQueued) {
  struct Case {
    int frames;
    int transforms;
  };
  // Nothing queued, one slot, two slots, a full queue after a long run.
  int fedBefore = 0;
  for (const Case& c : {Case{0, 0}, Case{1600, 2}, Case{3200, 4}, Case{100000, 6}}) {
    transforms.lastFrames.clear();
    Feed(c.frames);
    fedBefore += c.frames;
    P::ConsumeSlots(*s);
    EXPECT_EQ(static_cast<int>(transforms.lastFrames.size()), c.transforms) << "after " << fedBefore;
    EXPECT_EQ(P::QueueLength(*s), 0);
  }
}

// Spectrum: construction, the intake of frames on the host thread, the
// ready queue between the threads, and the analysis of one window.
#include "ui/analysis/Spectrum.h"

#include "common/Levels.h"
#include "ui/analysis/BinPositions.h"
#include "ui/analysis/FftwPlanner.h"
#include "ui/analysis/PointerReadOut.h"
#include "ui/analysis/Waterfall.h"
#include "ui/draw/GraphFill.h"
#include "ui/draw/Grid.h"
#include "ui/draw/TGraph.h"
#include "ui/draw/lgraph.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>

namespace {

// Checks the constructor's arguments before anything is allocated.
int CheckedFftSize(int fftSize, int slotCount, double sampleRate) {
  if (fftSize < 2 || slotCount < 1 || slotCount > fftSize) {
    throw std::invalid_argument("Spectrum: needs fftSize >= 2 and 1 <= slotCount <= fftSize");
  }
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) {
    throw std::invalid_argument("Spectrum: the sample rate must be finite and positive");
  }
  return fftSize;
}

std::unique_ptr<float[]> Block(int n, float value) {
  std::unique_ptr<float[]> block(new float[n]);
  std::fill_n(block.get(), n, value);
  return block;
}

std::unique_ptr<std::unique_ptr<float[]>[]> Blocks(int count, int n) {
  std::unique_ptr<std::unique_ptr<float[]>[]> blocks(new std::unique_ptr<float[]>[count]);
  for (int i = 0; i < count; ++i) {
    blocks[i] = Block(n, 0.0f);
  }
  return blocks;
}

template <typename T>
T* FftwArray(int count) {
  void* memory = fftw_malloc(sizeof(T) * static_cast<size_t>(count));
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return static_cast<T*>(memory);
}

// Holds queueLock for one queue operation.
class QueueHold {
 public:
  explicit QueueHold(Semaphore& lock) : lock(lock) { lock.wait(); }
  ~QueueHold() { lock.post(); }
  QueueHold(const QueueHold&) = delete;
  QueueHold& operator=(const QueueHold&) = delete;

 private:
  Semaphore& lock;
};

}  // namespace

void Spectrum::FftwFree::operator()(void* p) const { fftw_free(p); }

void Spectrum::PlanDestroy::operator()(fftw_plan plan) const {
  const korvane::FftwPlannerHold hold;
  fftw_destroy_plan(plan);
}

double Blackman_Harris_window_func(double x) {
  return 0.35875 - 0.48829 * cos(6.283185307179586 * x) + 0.14128 * cos(12.566370614359172 * x) -
         0.01168 * cos(18.84955592153876 * x);
}

// ---------------------------------------------------------------------------
// Construction and destruction (interface thread)
// ---------------------------------------------------------------------------

Spectrum::Spectrum(int size, double rate, float frames, int slots, const char* bundle)
    : fftSize(CheckedFftSize(size, slots, rate)),
      traceVertexCount(2 * fftSize - 1),
      slopeCount(fftSize - 1),
      binCount(fftSize / 2 + 1),
      pointCount(0),
      slotCount(slots),
      bundlePath(bundle),
      writeSlot(0),
      ringPos(0),
      hopLength(fftSize / slotCount),
      hopCountdown(hopLength),
      traceShowIndex(0),
      traceFillIndex(1),
      traceReadyIndex(2),
      logFrequency(false),
      appliedLogFrequency(false),
      viewWidth(1.0f),
      colours{},
      sampleRate(rate),
      frameRate(frames),
      lowLeft(std::make_unique<MultiResolution>(fftSize, rate)),
      lowRight(std::make_unique<MultiResolution>(fftSize, rate)),
      curveCount(lowLeft->PointCount()),
      heldLeft(curveCount),
      heldRight(curveCount),
      pointsEnd(0),
      pointerOver(false),
      pointerDragging(false),
      pointerX(0.0),
      pointerY(0.0),
      drawnLower(kdBFloor),
      drawnUpper(kdBCeiling),
      scale(1.0f),
      queueFront(0),
      queueLength(0),
      queueLock(1),
      peakHoldOn(false),
      peaksCleared(false) {
  fftIn.reset(FftwArray<double>(fftSize));
  fftOut.reset(FftwArray<fftw_complex>(binCount));
  spectrumLeft = Block(binCount, kdBFloor);
  spectrumRight = Block(binCount, kdBFloor);
  curveLeft = Block(curveCount, kdBFloor);
  curveRight = Block(curveCount, kdBFloor);
  heldInputLeft = Block(curveCount, kdBFloor);
  heldInputRight = Block(curveCount, kdBFloor);
  waterfallLeft = Block(binCount, kdBFloor);
  waterfallRight = Block(binCount, kdBFloor);
  curveX = Block(curveCount, 0.0f);
  binX = Block(binCount, 0.0f);
  pointsLeft = Block(curveCount, kdBFloor);
  pointsRight = Block(curveCount, kdBFloor);
  pointsX = Block(curveCount, 0.0f);
  pointsHeldLeft = Block(curveCount, kdBFloor);
  pointsHeldRight = Block(curveCount, kdBFloor);
  pointsBin.reset(new int[curveCount]());

  // Planner flags 0 is FFTW_MEASURE: it times candidate algorithms on the
  // two arrays, overwriting them; they are cleared below.
  fftw_plan plan = nullptr;
  {
    const korvane::FftwPlannerHold hold;
    plan = fftw_plan_dft_r2c_1d(fftSize, fftIn.get(), fftOut.get(), 0);
  }
  if (plan == nullptr) {
    throw std::runtime_error("Spectrum: FFTW could not plan the transform");
  }
  fftPlan.reset(plan);
  std::fill_n(fftIn.get(), fftSize, 0.0);
  for (int i = 0; i < binCount; ++i) {
    fftOut[i][0] = 0.0;
    fftOut[i][1] = 0.0;
  }

  // The window is the same for every analysis: computed once, to the very
  // values Blackman_Harris_window_func gives.
  window.reset(new double[fftSize]);
  for (int i = 0; i < fftSize; ++i) {
    window[i] = Blackman_Harris_window_func(static_cast<double>(i) / static_cast<double>(fftSize));
  }

  ringLeft = Block(fftSize, 0.0f);
  ringRight = Block(fftSize, 0.0f);
  traceLeft = Blocks(3, fftSize);
  traceRight = Blocks(3, fftSize);
  traceSlope = Block(slopeCount, 0.0f);
  traceY = Block(traceVertexCount, 0.0f);
  traceShade = Block(traceVertexCount, 1.0f);
  slotLeft = Blocks(slotCount, fftSize);
  slotRight = Blocks(slotCount, fftSize);
  readyQueue.reset(new int[slotCount]());
  slotOfStream.reset(new bool[slotCount]());
  slotEnd.reset(new std::uint64_t[slotCount]());

  SetColors(30.0f);
  // Until GLInit builds it for the requested axis, binX holds the linear
  // axis that appliedLogFrequency names.
  for (int i = 0; i < binCount; ++i) {
    binX[i] = BinPosition(i, binCount, false);
  }
  for (int p = 0; p < curveCount; ++p) {
    curveX[p] = lowLeft->PointPosition(p, false);
  }
}

Spectrum::~Spectrum() {
  readOut.reset();
  grid.reset();
  waterfall.reset();
  fillGraph.reset();
  traceGraph.reset();
  lineGraph.reset();
}

// ---------------------------------------------------------------------------
// Intake (host thread)
// ---------------------------------------------------------------------------

void Spectrum::CopyRing(std::span<float> left, std::span<float> right) const {
  const int older = fftSize - ringPos;
  std::copy_n(ringLeft.get() + ringPos, older, left.data());
  std::copy_n(ringLeft.get(), ringPos, left.data() + older);
  std::copy_n(ringRight.get() + ringPos, older, right.data());
  std::copy_n(ringRight.get(), ringPos, right.data() + older);
}

void Spectrum::EvaluateSample(float left, float right) {
  // Called for every frame: the common case stores two samples and counts;
  // the block and analysis work lives in functions of its own so that this
  // path stays a leaf.
  ringLeft[ringPos] = left;
  ringRight[ringPos] = right;
  if (++ringPos == fftSize) {
    CompleteBlock();
  }
  if (--hopCountdown == 0) {
    AnalysisMoment();
  }
}

void Spectrum::EvaluateSamples(const float* frames, int count) {
  // In runs that end at the next block end or analysis moment, whichever
  // comes first; within a run a frame is only stored.
  while (count > 0) {
    const int run = std::min({count, fftSize - ringPos, hopCountdown});
    float* left = ringLeft.get() + ringPos;
    float* right = ringRight.get() + ringPos;
    for (int i = 0; i < run; ++i, frames += 2) {
      left[i] = frames[0];
      right[i] = frames[1];
    }
    count -= run;
    ringPos += run;
    hopCountdown -= run;
    if (ringPos == fftSize) {
      CompleteBlock();
    }
    if (hopCountdown == 0) {
      AnalysisMoment();
    }
  }
}

void Spectrum::CompleteBlock() {
  // A block of N frames is complete and, with ringPos back at 0, the ring
  // is in time order. Publish it and take the block the interface thread
  // gave back (or the previous unread one) as the next to fill.
  ringPos = 0;
  ringFilled = true;
  std::copy_n(ringLeft.get(), fftSize, traceLeft[traceFillIndex].get());
  std::copy_n(ringRight.get(), fftSize, traceRight[traceFillIndex].get());
  traceFillIndex = traceReadyIndex.exchange(traceFillIndex | kTraceFresh, std::memory_order_acq_rel) & 3;
}

void Spectrum::AnalysisMoment() {
  hopCountdown = hopLength;
  ++momentCount;
  // A full queue skips this analysis moment. Otherwise writeSlot is not
  // queued: the queue holds the slots written last, at most S - 1 of them,
  // and a slot being analysed stays queued until its analysis is done.
  if (QueueLength() >= slotCount) {
    return;
  }
  const auto samples = static_cast<std::size_t>(fftSize);
  CopyRing({slotLeft[writeSlot].get(), samples}, {slotRight[writeSlot].get(), samples});
  slotOfStream[writeSlot] = ringFilled;
  slotEnd[writeSlot] = momentCount * static_cast<std::uint64_t>(hopLength);
  {
    QueueHold hold(queueLock);
    readyQueue[(queueFront + queueLength) % slotCount] = writeSlot;
    ++queueLength;
  }
  if (++writeSlot == slotCount) {
    writeSlot = 0;
  }
}

// ---------------------------------------------------------------------------
// The ready queue (either thread, each call under queueLock)
// ---------------------------------------------------------------------------

int Spectrum::QueueLength() {
  QueueHold hold(queueLock);
  return queueLength;
}

bool Spectrum::PeekReadySlot(int& slot) {
  QueueHold hold(queueLock);
  if (queueLength == 0) {
    return false;
  }
  slot = readyQueue[queueFront];
  return true;
}

void Spectrum::PopReadySlot() {
  QueueHold hold(queueLock);
  if (queueLength == 0) {
    return;
  }
  queueFront = (queueFront + 1) % slotCount;
  --queueLength;
}

// ---------------------------------------------------------------------------
// Analysis (interface thread)
// ---------------------------------------------------------------------------

void Spectrum::TakeTraceBlock() {
  if ((traceReadyIndex.load(std::memory_order_relaxed) & kTraceFresh) != 0) {
    traceShowIndex = traceReadyIndex.exchange(traceShowIndex, std::memory_order_acq_rel) & 3;
  }
}

void Spectrum::ConsumeSlots() {
  TakeTraceBlock();
  const auto samples = static_cast<std::size_t>(fftSize);
  const auto bins = static_cast<std::size_t>(binCount);
  // At most S slots per call, however far the host thread has run ahead.
  for (int taken = 0; taken < slotCount; ++taken) {
    int slot = 0;
    if (!PeekReadySlot(slot)) {
      break;
    }
    ComputeSpectrum({slotLeft[slot].get(), samples}, {spectrumLeft.get(), bins});
    ComputeSpectrum({slotRight[slot].get(), samples}, {spectrumRight.get(), bins});
    const bool ofStream = slotOfStream[slot];
    ResolveLowEnd(slot);
    PopReadySlot();
    HoldPeaks(ofStream);
    if (waterfall) {
      waterfall->InsertLine(waterfallLeft.get(), waterfallRight.get());
    }
  }
}

void Spectrum::SetPeakHold(bool on) {
  if (on && !peakHoldOn.load(std::memory_order_relaxed)) {
    peaksCleared.store(true, std::memory_order_relaxed);
  }
  peakHoldOn.store(on, std::memory_order_relaxed);
}

void Spectrum::ClearPeaks() { peaksCleared.store(true, std::memory_order_relaxed); }

void Spectrum::HoldPeaks(bool ofStream) {
  if (peaksCleared.exchange(false, std::memory_order_relaxed)) {
    heldLeft.Clear();
    heldRight.Clear();
  }
  // A window that began in the rings' start-up silence shows the stream's
  // sudden start, broadband, not the signal: it is drawn but not held.
  if (!peakHoldOn.load(std::memory_order_relaxed) || !ofStream) {
    return;
  }
  // The time between two spectra: one hop of the analysis.
  const auto seconds = static_cast<float>(static_cast<double>(hopLength) / sampleRate);
  const float* left = curveLeft.get();
  const float* right = curveRight.get();
  if (framesAnalysed < lowLeft->HistoryFrames()) {
    // The low end's longer windows still reach back into that silence:
    // their points are not held yet, the short window's are.
    const int fine = lowLeft->FineCount();
    std::fill_n(heldInputLeft.get(), fine, kdBFloor);
    std::fill_n(heldInputRight.get(), fine, kdBFloor);
    std::copy(left + fine, left + curveCount, heldInputLeft.get() + fine);
    std::copy(right + fine, right + curveCount, heldInputRight.get() + fine);
    left = heldInputLeft.get();
    right = heldInputRight.get();
  }
  heldLeft.Update(left, seconds);
  heldRight.Update(right, seconds);
}

void Spectrum::ResolveLowEnd(int slot) {
  // The frames of this slot the curves have not had: a hop's worth, or
  // more after moments skipped while the queue was full; a gap longer than
  // the window is bridged by the window alone.
  const std::uint64_t end = slotEnd[slot];
  const auto fresh = static_cast<std::size_t>(
      std::min<std::uint64_t>(end - framesAnalysed, static_cast<std::uint64_t>(fftSize)));
  framesAnalysed = end;
  const auto from = static_cast<std::size_t>(fftSize) - fresh;
  lowLeft->Push({slotLeft[slot].get() + from, fresh});
  lowRight->Push({slotRight[slot].get() + from, fresh});
  const auto bins = static_cast<std::size_t>(binCount);
  const auto points = static_cast<std::size_t>(curveCount);
  lowLeft->Stitch({spectrumLeft.get(), bins}, {curveLeft.get(), points});
  lowRight->Stitch({spectrumRight.get(), bins}, {curveRight.get(), points});
  lowLeft->ReduceToBins({curveLeft.get(), points}, {waterfallLeft.get(), bins});
  lowRight->ReduceToBins({curveRight.get(), points}, {waterfallRight.get(), bins});
}

void Spectrum::ComputeSpectrum(std::span<const float> samples, std::span<float> out) {
  double* in = fftIn.get();
  const double* w = window.get();
  for (int i = 0; i < fftSize; ++i) {
    in[i] = static_cast<double>(samples[i]) * w[i];
  }
  fftw_execute(fftPlan.get());

  // Twice the reciprocal of the window's mean, over N: a unit sine on a
  // bin reads magnitude 1, that is 0 dB.
  const float scale = 5.574913f / static_cast<float>(fftSize);
  float* level = out.data();
  for (int i = 0; i < binCount; ++i) {
    const float m = static_cast<float>(std::hypot(fftOut[i][0], fftOut[i][1])) * scale;
    // Written so that a NaN magnitude (a non-finite sample) reads as the
    // floor too: the levels must stay free of NaN for the drawing side.
    level[i] = static_cast<double>(m) >= 1e-9 ? 20.0f * log10f(m) : kdBFloor;
  }
}

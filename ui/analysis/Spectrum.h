// The analyser and view of the interface. Stereo frames arrive on the host
// thread (EvaluateSample per frame, or EvaluateSamples for a whole message,
// which is cheaper per frame and does the same): they go into a ring of the
// latest N samples per channel, every N frames the ring becomes the trace
// block shown in the top band, and every N / S frames the latest window is
// copied into one of S analysis slots and queued. The interface thread
// (Render) takes the queued slots, turns each channel into a spectrum in dB
// (4-term Blackman-Harris window, real FFT, 0 dB for a full-scale sine,
// floor -180 dB), stitches it onto the low end of longer windows below
// about 1 kHz (MultiResolution) into one curve, reduces the curve to one
// point per pixel column and draws.
//
// Threads. The host thread owns the rings, the fill side of the trace and
// the fill side of the slots; the interface thread owns everything else,
// including the five drawing objects. They meet in two places only:
//   - the ready queue of slot indices, each length query, peek, push and
//     pop under queueLock held for that one operation; a slot stays in the
//     queue while it is analysed (peek, analyse, pop), so the host thread
//     never refills a slot that is being read;
//   - the trace blocks, a triple buffer: the host thread fills one block
//     and swaps it with the published one (traceReadyIndex), the interface
//     thread swaps the published block for its shown one (TakeTraceBlock),
//     so neither ever touches the block the other is using.
// The view settings belong to the shell, which hands them over on the
// interface thread before each frame (the setters); no host-thread call
// ever reaches a drawing object.
//
// The order of a frame's steps is the Spectrum's own business: Render
// begins by rebuilding the axis if another was asked for
// (UpdateFrequencyAxis) and taking the newest trace block and the ready
// slots (ConsumeSlots); GLInit ends by building the axis
// (InitializeFrequency) and giving the fresh drawing objects the range and
// width last set, so that values set before they existed are the ones
// drawn. Those steps, the ready queue and the
// arrays are private; callers see the intake, the setters, the pointer, the
// three OpenGL calls and what the Spectrum was built for.
#pragma once

#include "ui/analysis/MultiResolution.h"
#include "ui/analysis/PeakHold.h"
#include "ui/draw/ViewCache.h"
#include "ui/support/Semaphore.h"

#include <fftw3.h>
#include <glm/glm.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

class LGraph;
class TGraph;
class GraphFill;
class Waterfall;
class Grid;
class PointerReadOut;

/// Periodic 4-term Blackman-Harris window at x = i / N (x in 0 .. 1).
double Blackman_Harris_window_func(double x);

/// Colour from hue (degrees), saturation, value and alpha, all 0 .. 1 but h.
glm::vec4 hsv2rgba(float h, float s, float v, float a);

class Spectrum {
 public:
  /// Builds the analyser (interface thread); no OpenGL context is needed.
  /// Throws std::invalid_argument unless fftSize >= 2, 1 <= slotCount <=
  /// fftSize and sampleRate is finite and positive; std::bad_alloc when
  /// memory runs out.
  Spectrum(int fftSize, double sampleRate, float frameRate, int slotCount, const char* bundlePath);
  /// Releases everything, drawing objects still present included (these
  /// need the OpenGL context current; GLDestroy normally comes first).
  ~Spectrum();

  Spectrum(const Spectrum&) = delete;
  Spectrum& operator=(const Spectrum&) = delete;
  Spectrum(Spectrum&&) = delete;
  Spectrum& operator=(Spectrum&&) = delete;

  // ---- either thread: what the Spectrum was built for -------------------

  /// Hz.
  double SampleRate() const { return sampleRate; }
  /// N, samples per window.
  int FftSize() const { return fftSize; }
  /// N/2 + 1, levels per spectrum of the short window.
  int BinCount() const { return binCount; }
  /// Points of the drawn curve: finer than the bins below about 1 kHz.
  int CurveCount() const { return curveCount; }
  /// S, windows the analysis can hold at once.
  int SlotCount() const { return slotCount; }
  /// N / S, frames from one analysis moment to the next.
  int HopLength() const { return hopLength; }
  /// 2N - 1, vertices of a channel's trace.
  int TraceVertexCount() const { return traceVertexCount; }

  // ---- host thread ----------------------------------------------------

  /// Takes one stereo frame; host thread, once per frame of a port event.
  void EvaluateSample(float left, float right);
  /// Takes count interleaved stereo frames (left, right, left, ...), exactly
  /// as count calls of EvaluateSample would, with less work per frame.
  void EvaluateSamples(const float* frames, int count);

  // ---- interface thread: the view setters -------------------------------

  /// The dB range the drawing objects draw (given to them at once when they
  /// exist, else when GLInit creates them).
  void SetdBLimits(float min, float max);
  /// Sets viewWidth from the frequency in Hz at the right edge of the view.
  void SetWidth(float span);
  /// The logarithmic (true) or linear frequency axis, built by the next Render.
  void SetFrequency(bool log);
  /// Switches the held maxima on or off; switched on, they start afresh.
  void SetPeakHold(bool on);
  /// Forgets the held maxima (applied with the next spectrum).
  void ClearPeaks();
  /// True while the held maxima are kept and drawn.
  bool PeakHoldOn() const { return peakHoldOn.load(std::memory_order_relaxed); }
  /// The axis last requested: true for the logarithmic one.
  bool LogFrequency() const { return logFrequency.load(); }
  /// The visible fraction of 0 .. Nyquist last set.
  float ViewWidth() const { return viewWidth.load(); }

  // ---- interface thread ------------------------------------------------

  /// Where the pointer is, in view pixels from the top left, for the next
  /// Render; dragging shows the frequency only (interface thread).
  void SetPointer(double x, double y, bool dragging);
  /// The pointer is not over the view (interface thread).
  void ClearPointer();
  /// The pointer as the last SetPointer or ClearPointer left it: over the
  /// view (a finite position), where, and whether dragging.
  bool PointerOver() const { return pointerOver; }
  double PointerX() const { return pointerX; }
  double PointerY() const { return pointerY; }
  bool PointerDragging() const { return pointerDragging; }
  /// The factor labels and line widths are drawn at from the next GLInit on.
  void SetScale(float factor);
  /// Fills colours from the left channel's hue in degrees.
  void SetColors(float hue);
  /// Whether the framebuffer Render draws into keeps its pixels from one
  /// frame to the next (a window whose swap copies, a framebuffer object),
  /// so that a band not drawn again needs no copy; from the next GLInit on.
  void SetKeptTarget(bool kept) { keptTarget = kept; }
  /// Whether the trace and the spectrum's fills are drawn as OpenGL's own
  /// strips, which a GPU rasterises for next to nothing, instead of in the
  /// forms cheaper where the rasteriser runs on the CPU too (the trace as a
  /// picture made on the CPU, the fills in columns); from the next GLInit on.
  void SetStrips(bool gpu) { strips = gpu; }

  /// Creates the five drawing objects and builds the axis (context current).
  /// False when one of their programs did not build: drawn without it, the
  /// view would come up half-drawn.
  bool GLInit();
  /// Destroys the five drawing objects (context current).
  void GLDestroy();
  /// Draws one frame into the current viewport (context current): the
  /// bands whose picture changed are drawn again, and the whole picture
  /// is copied into the framebuffer bound at the call.
  void Render();
  /// True when a Render now would show something new: a band marked out of
  /// date, a trace block or window waiting, a setting, or a waterfall
  /// scroll that moves. A frame without any is not worth drawing.
  bool FrameWanted();
  /// Marks a band's picture out of date, so the next Render draws it again
  /// (and FrameWanted asks for that frame): the one entry point for
  /// anything that changes what a band shows besides the analysis, the view
  /// settings, the colours and the size (a pointer read-out, a message in
  /// the band, held maxima that fall). Called while the band is drawn, it
  /// asks for the next frame too, for a picture that moves on by itself.
  /// Interface thread.
  void InvalidateBand(ViewCache::Band band);

 private:
  // Test code only (tests/support/SpectrumProbe.h): runs the steps below one
  // at a time and reads or writes the arrays they work on.
  friend class SpectrumProbe;

  /// Frees memory taken with fftw_malloc.
  struct FftwFree {
    void operator()(void* p) const;
  };
  /// Destroys an FFT plan under the analysis's planner lock.
  struct PlanDestroy {
    void operator()(fftw_plan plan) const;
  };

  // ---- the steps of a frame (interface thread) --------------------------

  /// Gives the drawing objects that exist the dB range last set.
  void GivedBLimits();
  /// Gives the drawing objects that exist the view width last set.
  void GiveWidth();
  /// Rebuilds the axis when the requested type differs from the applied one.
  void UpdateFrequencyAxis();
  /// Takes the newest trace block and analyses up to S ready slots, oldest
  /// first, each into spectrumLeft/Right and a waterfall line.
  void ConsumeSlots();
  /// Makes the newest complete trace block the shown one (traceShowIndex).
  void TakeTraceBlock();
  /// Writes binCount levels in dB of the N samples (oldest first) into out.
  void ComputeSpectrum(std::span<const float> samples, std::span<float> out);
  /// Builds binX for the requested axis and tells the waterfall and grid.
  void InitializeFrequency();
  /// Reduces the curves to at most one point per column of a band width px wide.
  void CoalescePoints(int width);
  /// The reduction itself, of count places at xs with levels lefts and
  /// rights (the curves, or for the tests the bins themselves).
  void CoalesceOver(const float* xs, const float* lefts, const float* rights, int count, int width);
  /// Reduces the held maxima over the groups of the last CoalescePoints.
  void CoalesceHeld();
  /// Fills traceY and traceShade from one trace block of N samples for a
  /// width x height band.
  void ShadeGraph(std::span<const float> block, int width, int height);
  /// Draws the cursor and the read-out for the pointer, if it is over the
  /// spectrum or waterfall band of a W x H view with bands B high; true
  /// when it drew (the cursor crosses both bands), with the spectrum band's
  /// columns it covered in pointerFirst .. pointerEnd - 1.
  bool DrawPointer(int W, int H, int B);
  /// Draws the spectrum band's picture into the band's viewport, W pixels
  /// wide, the curves drawn at the view width applied; when mending
  /// (columns pointerFirst .. pointerEnd - 1 drawn again under a scissor),
  /// the grid from its kept picture and only the curves' segments that can
  /// reach those columns, from the points the band was last drawn from.
  void DrawSpectrumBand(int W, float width, bool mending);

  // ---- the ready queue, each call under queueLock ----------------------

  /// Number of slots waiting for analysis.
  int QueueLength();
  /// The oldest waiting slot into slot; false when none waits. It stays
  /// queued (and so safe from refilling) until PopReadySlot.
  bool PeekReadySlot(int& slot);
  /// Removes the oldest waiting slot, once its analysis is done.
  void PopReadySlot();

  // ---- data --------------------------------------------------------------
  // Sizes are fixed at construction. Unless noted, a field belongs to the
  // interface thread.

  const int fftSize;           // N, samples per window
  const int traceVertexCount;  // 2N - 1
  const int slopeCount;        // N - 1
  const int binCount;          // N/2 + 1
  int pointCount;              // points of the last CoalescePoints
  const int slotCount;         // S
  const char* bundlePath;      // borrowed; the font's directory for Grid

  int writeSlot;        // host thread: slot that receives the next window
  int ringPos;          // host thread: next write index in the rings
  const int hopLength;  // frames, N / S
  int hopCountdown;     // host thread: frames left until the next window

  // Host thread: the rings have held a whole window of the stream.
  bool ringFilled = false;

  // The trace blocks: three per channel. traceShowIndex is the block the
  // interface thread shades (never written by the host thread);
  // traceFillIndex the block the host thread fills; traceReadyIndex the
  // newest complete block, plus kTraceFresh while the interface thread has
  // not taken it yet. The three indices are always 0, 1 and 2 in some order.
  static constexpr int kTraceFresh = 4;
  int traceShowIndex;                // interface thread
  int traceFillIndex;                // host thread
  std::atomic<int> traceReadyIndex;  // both threads

  std::atomic<bool> logFrequency;  // requested axis
  bool appliedLogFrequency;        // axis binX was last built for
  std::atomic<float> viewWidth;    // visible fraction of 0 .. Nyquist

  glm::vec4 colours[10];
  glm::vec4 heldColours[2];  // the held maxima's lines, left and right
  const double sampleRate;   // Hz
  const float frameRate;     // frames per second, paces the waterfall

  std::unique_ptr<float[]> ringLeft;                       // host thread, oldest at ringPos
  std::unique_ptr<float[]> ringRight;                      // host thread
  std::unique_ptr<std::unique_ptr<float[]>[]> traceLeft;   // 3 blocks of N
  std::unique_ptr<std::unique_ptr<float[]>[]> traceRight;  // 3 blocks of N
  std::unique_ptr<float[]> traceSlope;                     // N - 1, scratch of ShadeGraph
  std::unique_ptr<float[]> traceY;                         // 2N - 1 vertex heights
  std::unique_ptr<float[]> traceShade;                     // 2N - 1 vertex brightness
  std::unique_ptr<std::unique_ptr<float[]>[]> slotLeft;    // S windows of N
  std::unique_ptr<std::unique_ptr<float[]>[]> slotRight;   // S windows of N
  // Per slot: its window lies wholly in the stream, not partly in the
  // silence the rings start with (written before the slot is queued).
  std::unique_ptr<bool[]> slotOfStream;

  std::unique_ptr<double[]> window;                  // N window weights, w(i / N)
  std::unique_ptr<double[], FftwFree> fftIn;         // N
  std::unique_ptr<fftw_complex[], FftwFree> fftOut;  // binCount
  std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanDestroy> fftPlan;

  std::unique_ptr<float[]> spectrumLeft;   // binCount, dB, the short window alone
  std::unique_ptr<float[]> spectrumRight;  // binCount, dB

  // The drawn curve of each channel: the short window's bins from about
  // 1 kHz up, the longer windows' finer points below (MultiResolution),
  // each fed the stream from the slots: slotEnd holds the frame count at
  // each slot's last frame (host thread, before the slot is queued),
  // framesAnalysed the count the curves have taken in so far.
  std::unique_ptr<MultiResolution> lowLeft;
  std::unique_ptr<MultiResolution> lowRight;
  const int curveCount;                      // points of each curve
  std::unique_ptr<float[]> curveLeft;        // curveCount, dB
  std::unique_ptr<float[]> curveRight;       // curveCount, dB
  std::unique_ptr<float[]> heldInputLeft;    // curveCount, dB: the curve as held while the low end starts
  std::unique_ptr<float[]> heldInputRight;   // curveCount, dB
  std::unique_ptr<float[]> waterfallLeft;    // binCount, dB: the curve per waterfall column
  std::unique_ptr<float[]> waterfallRight;   // binCount, dB
  std::unique_ptr<std::uint64_t[]> slotEnd;  // S, frames
  std::uint64_t momentCount = 0;             // host thread: analysis moments so far
  std::uint64_t framesAnalysed = 0;          // frames

  std::unique_ptr<float[]> curveX;       // curveCount, 0 .. 1 of the axis, of each curve point
  std::unique_ptr<float[]> binX;         // binCount, 0 .. 1 of the axis, of each bin
  std::unique_ptr<float[]> pointsLeft;   // curveCount, dB
  std::unique_ptr<float[]> pointsRight;  // curveCount, dB
  std::unique_ptr<float[]> pointsX;      // curveCount, 0 .. 1 of the axis

  // The held maxima of each channel, per bin, updated with each spectrum
  // while peak hold is on (interface thread), and reduced like the points.
  PeakHold heldLeft;
  PeakHold heldRight;
  std::unique_ptr<float[]> pointsHeldLeft;   // curveCount, dB
  std::unique_ptr<float[]> pointsHeldRight;  // curveCount, dB
  std::unique_ptr<int[]> pointsBin;          // curveCount: the first curve point of each point's group
  int pointsEnd;                             // one past the last curve point of the last group

  // The pointer (interface thread) and the dB range last set, which the
  // drawing objects are given and the read-out reads levels against.
  bool pointerOver;
  bool pointerDragging;
  double pointerX;   // pixels from the left
  double pointerY;   // pixels from the top
  float drawnLower;  // dB
  float drawnUpper;  // dB
  float scale;       // labels and line widths, 1 as designed
  // The target keeps its pixels between frames; the last frame drew the
  // cursor across the spectrum band, over columns pointerFirst ..
  // pointerEnd - 1 of it with its read-out.
  bool keptTarget = false;
  bool strips = false;  // the trace and the fills as OpenGL strips (else the CPU rasteriser's forms)
  bool pointerOnSpectrum = false;
  int pointerFirst = 0;
  int pointerEnd = 0;

  std::unique_ptr<LGraph> lineGraph;
  std::unique_ptr<TGraph> traceGraph;
  std::unique_ptr<GraphFill> fillGraph;
  std::unique_ptr<Waterfall> waterfall;
  std::unique_ptr<Grid> grid;
  std::unique_ptr<PointerReadOut> readOut;
  std::unique_ptr<ViewCache> viewCache;  // the bands' last pictures

  struct ViewKey;
  /// What the bands' pictures are drawn from besides their own data: the
  /// applied settings, the scale, peak hold and the colours.
  ViewKey CurrentViewKey() const;

  /// Builds binX for the given axis and tells the waterfall and the grid.
  void BuildFrequencyAxis(bool log);
  /// Hands the ring, a complete block, to the trace (host thread).
  void CompleteBlock();
  /// Queues the latest window unless the queue is full (host thread).
  void AnalysisMoment();
  /// Copies the ring, in time order, into two blocks of N.
  void CopyRing(std::span<float> left, std::span<float> right) const;

  // A fixed ring of S slot indices, oldest at queueFront: a full queue
  // holds S, so it never grows and a push never allocates.
  std::unique_ptr<int[]> readyQueue;
  int queueFront;
  int queueLength;
  Semaphore queueLock;

  /// Takes one new pair of spectra into the held maxima, unless their
  /// window began before the stream did (interface thread).
  void HoldPeaks(bool ofStream);
  /// Feeds the curves the slot's frames they have not had, stitches them
  /// onto the short window's spectra and reduces them to the waterfall's
  /// columns (interface thread).
  void ResolveLowEnd(int slot);

  std::atomic<bool> peakHoldOn;    // either thread
  std::atomic<bool> peaksCleared;  // a clear waits for the next spectrum
};

// Reaches into a Spectrum for the tests, the benchmarks and the fuzz
// target: runs one step of a frame on its own (the ones Render and GLInit
// run in their order) and reads or writes the arrays those steps work on.
// Every array keeps its place for the Spectrum's life, so a span taken once
// stays good; the counts and indices are read at the call.
#pragma once

#include "ui/analysis/Spectrum.h"

#include <cstddef>
#include <span>

class SpectrumProbe {
 public:
  /// One array per channel.
  template <typename T>
  struct Stereo {
    std::span<T> left;
    std::span<T> right;
  };

  /// The host thread's place in the intake.
  struct Intake {
    int ringPos;       // next write index in the rings
    int hopCountdown;  // frames left until the next analysis moment
    int writeSlot;     // slot that receives the next window
  };

  /// The three trace blocks' roles; ready as stored, fresh flag included.
  struct TraceIndices {
    int show;
    int fill;
    int ready;
  };

  /// The points of the last reduction, curveCount places each.
  struct Points {
    std::span<const float> x;
    std::span<const float> left;
    std::span<const float> right;
    std::span<const float> heldLeft;
    std::span<const float> heldRight;
  };

  // ---- the steps of a frame --------------------------------------------

  static void UpdateFrequencyAxis(Spectrum& s) { s.UpdateFrequencyAxis(); }
  static void InitializeFrequency(Spectrum& s) { s.InitializeFrequency(); }
  static void TakeTraceBlock(Spectrum& s) { s.TakeTraceBlock(); }
  static void ConsumeSlots(Spectrum& s) { s.ConsumeSlots(); }
  static void ComputeSpectrum(Spectrum& s, std::span<const float> samples, std::span<float> out) {
    s.ComputeSpectrum(samples, out);
  }
  static void CoalescePoints(Spectrum& s, int width) { s.CoalescePoints(width); }
  /// The same reduction over the bins of Levels at BinX, instead of the curves.
  static void CoalesceBins(Spectrum& s, int width) {
    s.CoalesceOver(s.binX.get(), s.spectrumLeft.get(), s.spectrumRight.get(), s.binCount, width);
  }
  static void ShadeGraph(Spectrum& s, std::span<const float> block, int width, int height) {
    s.ShadeGraph(block, width, height);
  }

  // ---- the ready queue -------------------------------------------------

  static int QueueLength(Spectrum& s) { return s.QueueLength(); }
  static bool PeekReadySlot(Spectrum& s, int& slot) { return s.PeekReadySlot(slot); }
  static void PopReadySlot(Spectrum& s) { s.PopReadySlot(); }

  // ---- the intake and the trace (host thread's side) -------------------

  static Intake IntakeOf(const Spectrum& s) { return {s.ringPos, s.hopCountdown, s.writeSlot}; }
  static Stereo<const float> Ring(const Spectrum& s) {
    return {{s.ringLeft.get(), N(s)}, {s.ringRight.get(), N(s)}};
  }
  static Stereo<const float> Slot(const Spectrum& s, int slot) {
    return {{s.slotLeft[slot].get(), N(s)}, {s.slotRight[slot].get(), N(s)}};
  }
  static TraceIndices TraceIndicesOf(const Spectrum& s) {
    return {s.traceShowIndex, s.traceFillIndex, s.traceReadyIndex.load()};
  }
  /// The trace block the interface thread shades.
  static Stereo<float> ShownTrace(Spectrum& s) {
    return {{s.traceLeft[s.traceShowIndex].get(), N(s)}, {s.traceRight[s.traceShowIndex].get(), N(s)}};
  }
  static std::span<const float> TraceY(const Spectrum& s) { return {s.traceY.get(), Vertices(s)}; }
  static std::span<const float> TraceShade(const Spectrum& s) { return {s.traceShade.get(), Vertices(s)}; }
  static int SlopeCount(const Spectrum& s) { return s.slopeCount; }

  // ---- the analysis ----------------------------------------------------

  static fftw_plan Plan(const Spectrum& s) { return s.fftPlan.get(); }
  static std::span<double> FftInput(Spectrum& s) { return {s.fftIn.get(), N(s)}; }
  static std::span<const double> FftInput(const Spectrum& s) { return {s.fftIn.get(), N(s)}; }
  static std::span<const fftw_complex> FftOutput(const Spectrum& s) { return {s.fftOut.get(), Bins(s)}; }
  static std::span<const double> Window(const Spectrum& s) { return {s.window.get(), N(s)}; }
  /// The latest spectrum of each channel, in dB.
  static Stereo<float> Levels(Spectrum& s) {
    return {{s.spectrumLeft.get(), Bins(s)}, {s.spectrumRight.get(), Bins(s)}};
  }
  static Stereo<const float> Levels(const Spectrum& s) {
    return {{s.spectrumLeft.get(), Bins(s)}, {s.spectrumRight.get(), Bins(s)}};
  }

  /// The held maxima of each bin, dB.
  static Stereo<const float> Held(const Spectrum& s) {
    return {{s.heldLeft.Levels(), Curve(s)}, {s.heldRight.Levels(), Curve(s)}};
  }

  // ---- the axis and the points -----------------------------------------

  static std::span<float> BinX(Spectrum& s) { return {s.binX.get(), Bins(s)}; }
  /// The drawn curves of each channel, in dB, and their points' places.
  static Stereo<const float> Curves(const Spectrum& s) {
    return {{s.curveLeft.get(), Curve(s)}, {s.curveRight.get(), Curve(s)}};
  }
  static std::span<const float> CurveX(const Spectrum& s) { return {s.curveX.get(), Curve(s)}; }
  /// The curve point that stands for bin k, and the bin (fractional below
  /// about 1 kHz) that point p stands at.
  static int PointOfBin(const Spectrum& s, int k) { return s.lowLeft->PointOfBin(k); }
  static double BinOfPoint(const Spectrum& s, int p) { return s.lowLeft->PointBin(p); }
  /// The curves reduced to the waterfall's columns, the last line it was given.
  static Stereo<const float> WaterfallLine(const Spectrum& s) {
    return {{s.waterfallLeft.get(), Bins(s)}, {s.waterfallRight.get(), Bins(s)}};
  }
  static bool AppliedLogFrequency(const Spectrum& s) { return s.appliedLogFrequency; }
  /// Sets the visible fraction of the axis as it is, without SetWidth's checks.
  static void StoreViewWidth(Spectrum& s, float width) { s.viewWidth.store(width); }
  static int PointCount(const Spectrum& s) { return s.pointCount; }
  static Points PointsOf(const Spectrum& s) {
    return {{s.pointsX.get(), Curve(s)},
            {s.pointsLeft.get(), Curve(s)},
            {s.pointsRight.get(), Curve(s)},
            {s.pointsHeldLeft.get(), Curve(s)},
            {s.pointsHeldRight.get(), Curve(s)}};
  }

  // ---- colours and drawing objects -------------------------------------

  static std::span<const glm::vec4, 10> Colours(const Spectrum& s) { return s.colours; }
  static const LGraph* LineGraph(const Spectrum& s) { return s.lineGraph.get(); }
  static const Waterfall* WaterfallOf(const Spectrum& s) { return s.waterfall.get(); }
  static const Grid* GridOf(const Spectrum& s) { return s.grid.get(); }
  /// The read-out of the last frame drawn (GLInit made it).
  static PointerReadOut& ReadOut(Spectrum& s) { return *s.readOut; }
  static const PointerReadOut& ReadOut(const Spectrum& s) { return *s.readOut; }

 private:
  static std::size_t N(const Spectrum& s) { return static_cast<std::size_t>(s.fftSize); }
  static std::size_t Bins(const Spectrum& s) { return static_cast<std::size_t>(s.binCount); }
  static std::size_t Curve(const Spectrum& s) { return static_cast<std::size_t>(s.curveCount); }
  static std::size_t Vertices(const Spectrum& s) { return static_cast<std::size_t>(s.traceVertexCount); }
};

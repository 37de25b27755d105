// The ranges the view settings are drawn within, and the view a set of
// stored settings gives. Settings arrive from the plug-in as they were
// saved or sent, which may be anything (a hand-edited or damaged state):
// they are stored as they come, and the view draws the nearest usable range
// instead, from which the next gesture starts. Each setting's own range is
// its row of the settings table; the rules here are those between them.
#pragma once

#include "common/Levels.h"
#include "common/ViewSettings.h"

namespace view_settings {

using ::kdBCeiling;
using ::kdBFloor;
using ::kLowestLinear;
constexpr float kScrollStep = 2.0f;   // dB per scroll unit
constexpr float kDragFactor = 50.0f;  // Hz per pixel

/// What the view draws.
struct Range {
  float dB_min;    // dB, kdBFloor .. dB_max - kScrollStep
  float dB_max;    // dB, dB_min + kScrollStep .. kdBCeiling
  float lin_freq;  // Hz, kLowestLinear .. nyquist (nyquist alone when it is lower)
};

/// The usable view nearest to stored settings: a bound that is no number
/// stands at its default (-180 or 0), both bounds are kept within -180 .. 0
/// and in order, at least a wheel step apart (widened around their middle,
/// then moved inside the range); the span that is no positive number is the
/// whole axis, any other is kept within 1 kHz .. nyquist.
Range Sane(float dB_min, float dB_max, float lin_freq, float nyquist);

/// The same for a whole record: every Float setting within its row's
/// range, the bounds as above; the switches as they are.
ViewSettings Sane(const ViewSettings& stored, float nyquist);

}  // namespace view_settings

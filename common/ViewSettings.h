// The view's settings as one record: what the plug-in keeps and saves with
// the project, what the interface draws and changes with its gestures, and
// what travels between the two. Values are kept as they came (a hand-edited
// or damaged state may hold anything); the view draws the nearest usable
// ones instead.
#pragma once

struct ViewSettings {
  float dB_min = -180.0f;     // dB, lower bound of the drawn range
  float dB_max = 0.0f;        // dB, upper bound of the drawn range
  bool log_axis = false;      // true: logarithmic frequency axis
  float lin_freq = 24000.0f;  // Hz, upper frequency of the linear axis
  bool peak_hold = false;     // true: the held maxima are drawn beside the live curves
};

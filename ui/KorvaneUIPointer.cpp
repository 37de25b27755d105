// The pointer gestures that change the view (interface thread). Every change
// reaches the Spectrum with the next frame and the plug-in as a UIState, which it keeps
// as its state.
#include "ui/KorvaneUI.h"

#include "ui/ViewSettings.h"
#include "ui/analysis/Spectrum.h"

#include <algorithm>
#include <utility>

using view_settings::kdBCeiling;
using view_settings::kdBFloor;
using view_settings::kDragFactor;
using view_settings::kLowestLinear;
using view_settings::kScrollStep;

void KorvaneUI::onScroll(int y, int dy) {
  // Both edges belong to the band. Until the first configure the band is
  // unknown (top and bottom still equal) and a scroll means nothing.
  if (band_bottom <= band_top || y < band_top || y > band_bottom) {
    return;
  }
  ViewSettings s = settleSettings();
  const float t = static_cast<float>(y - band_top) / static_cast<float>(band_bottom - band_top);
  const float step = kScrollStep * static_cast<float>(dy);
  // The level under the pointer stays where it is: dB_max stands at the
  // band's top edge and dB_min at its bottom edge.
  float lower = s.dB_min + (1.0f - t) * step;
  float upper = s.dB_max - t * step;
  lower = std::clamp(lower, kdBFloor, kdBCeiling);
  upper = std::clamp(upper, kdBFloor, kdBCeiling);
  if (lower > upper) {
    std::swap(lower, upper);
  }
  // Zooming in stops at one wheel step of range, around the same middle:
  // a narrower range would show no line at all.
  const view_settings::Range drawn = view_settings::Sane(lower, upper, s.lin_freq, 0.5f * gestureRate());
  lower = drawn.dB_min;
  upper = drawn.dB_max;
  s.dB_min = lower;
  s.dB_max = upper;
  storeSettings(s);
  send_ui_state();
}

void KorvaneUI::onButtonPress(const PuglButtonEvent& event) {
  if (event.button == 1) {
    ViewSettings s = settleSettings();
    const bool logarithmic = !s.log_axis;
    s.log_axis = logarithmic;
    storeSettings(s);
    send_ui_state();
  } else if (event.button == 2) {
    ViewSettings s = currentSettings();
    const bool held = !s.peak_hold;
    s.peak_hold = held;
    storeSettings(s);
    send_ui_state();
  } else if (event.button == 0) {
    dragging = true;
    drag_x = static_cast<int>(event.x);
    drag_y = static_cast<int>(event.y);
    if (double_click.Press(event.time, event.x, event.y)) {
      resetView();
    }
  }
}

void KorvaneUI::resetView() {
  ViewSettings s = settleSettings();
  s.dB_min = kdBFloor;
  s.dB_max = kdBCeiling;
  s.lin_freq = 0.5f * gestureRate();
  storeSettings(s);
  if (spectrum) {
    spectrum->ClearPeaks();
  }
  send_ui_state();
}

void KorvaneUI::onButtonRelease(const PuglButtonEvent& event) {
  if (event.button == 0) {
    dragging = false;
  }
}

void KorvaneUI::onCrossing(bool entered, double x, double y) {
  pointer_over = entered;
  pointer_x = x;
  pointer_y = y;
}

void KorvaneUI::onMotion(const PuglMotionEvent& event) {
  // Motion comes while the pointer is over the view, or during a drag that
  // left it, where the read-out finds no band.
  pointer_over = true;
  pointer_x = event.x;
  pointer_y = event.y;
  if (dragging) {
    double_click.Motion(event.x, event.y);
  }
  if (!dragging || currentSettings().log_axis) {
    return;
  }
  ViewSettings s = settleSettings();
  const auto dx = static_cast<float>(event.x - static_cast<double>(drag_x));
  float f = s.lin_freq - dx * kDragFactor;
  // The lower clamp first: below 2000 Hz of sample rate the result is half of it.
  f = std::max(f, kLowestLinear);
  f = std::min(f, 0.5f * gestureRate());
  s.lin_freq = f;
  storeSettings(s);
  send_ui_state();
  drag_x = static_cast<int>(event.x);
  drag_y = static_cast<int>(event.y);
}

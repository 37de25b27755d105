// The refresh rate that paces a view's drawing, from XRandR.
#include "DisplayRefreshRate.h"

#include <X11/extensions/Xrandr.h>

#include <cmath>

namespace korvane::window {

// Any step that cannot name a rate leaves it at 0.0 or returns PUGL_DONT_CARE directly. Structures
// obtained from Xrandr are freed on the path that got them.
int readRefreshRate(Display* display) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor))
    return PUGL_DONT_CARE;
  const Window root = RootWindow(display, DefaultScreen(display));
  double rate = 0.0;
  // XRRGetScreenResourcesCurrent and XRRGetOutputPrimary came with RandR 1.3; an older server is
  // asked through the screen configuration instead.
  if (major > 1 || (major == 1 && minor >= 3)) {
    // The current configuration, without making the server probe its outputs.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return PUGL_DONT_CARE;
    RRCrtc crtc = None;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary != None) {
      if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, primary)) {
        crtc = output->crtc;
        XRRFreeOutputInfo(output);
      }
    }
    RRMode mode = None;
    for (int i = 0; i < resources->ncrtc && mode == None; ++i) {
      // When the primary output drives a CRTC, only that one counts; otherwise the loop stops at
      // the first CRTC that has a mode.
      if (crtc != None && resources->crtcs[i] != crtc) continue;
      if (XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i])) {
        mode = info->mode;
        XRRFreeCrtcInfo(info);
      }
    }
    for (int i = 0; i < resources->nmode; ++i) {
      const XRRModeInfo& info = resources->modes[i];
      if (info.id != mode || info.hTotal == 0 || info.vTotal == 0) continue;
      double lines = info.vTotal;
      if (info.modeFlags & RR_DoubleScan) lines *= 2.0;
      if (info.modeFlags & RR_Interlace) lines /= 2.0;
      // For example, a dot clock of 148500000 with totals of 2200 by 1125 gives 148500000 /
      // 2475000 = 60. The totals include blanking, so the visible size would give too high a rate.
      rate = static_cast<double>(info.dotClock) / (static_cast<double>(info.hTotal) * lines);
    }
    XRRFreeScreenResources(resources);
  } else if (XRRScreenConfiguration* configuration = XRRGetScreenInfo(display, root)) {
    rate = XRRConfigCurrentRate(configuration);
    XRRFreeScreenConfigInfo(configuration);
  }
  // Xvfb's own mode reports 0: no rate is known then.
  const long rounded = std::lround(rate);
  // Rounding to nearest turns 59.94 into 60, where a plain cast would give 59.
  return rounded > 0 ? static_cast<int>(rounded) : static_cast<int>(PUGL_DONT_CARE);
}

}  // namespace korvane::window

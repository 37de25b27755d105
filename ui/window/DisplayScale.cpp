/*
 * Turns the display's resource string into a scale factor by parsing it into a temporary Xrm
 * database and dividing the Xft.dpi entry by 96. Missing or unusable input at any stage falls back
 * to 1.0.
 */
#include "DisplayScale.h"

#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace korvane::window {

namespace {

constexpr double kPlainDpi = 96.0;

}  // namespace

double scaleFromResources(const char* resources) {
  if (resources == nullptr || resources[0] == '\0') {
    return 1.0;
  }
  static std::once_flag initialized;
  std::call_once(initialized, [] { XrmInitialize(); });
  XrmDatabase database = XrmGetStringDatabase(resources);
  if (database == nullptr) {
    return 1.0;
  }
  double scale = 1.0;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr &&
      type != nullptr && std::strcmp(type, "String") == 0) {
    char* end = nullptr;
    const double dpi = std::strtod(value.addr, &end);
    if (end != value.addr && std::isfinite(dpi) && dpi > 0.0) {
      // A dpi of 144 gives 1.5, and 96 gives 1.
      scale = dpi / kPlainDpi;
    }
  }
  // The value points into the database, so it is parsed before this.
  XrmDestroyDatabase(database);
  return scale;
}

double displayScaleFactor(Display* display) {
  return display != nullptr ? scaleFromResources(XResourceManagerString(display)) : 1.0;
}

}  // namespace korvane::window

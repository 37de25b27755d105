#include "FrameTap.h"

#include <dlfcn.h>

#include <stdexcept>

namespace korvane::test {

FrameTap::FrameTap(const std::string& path) {
  // RTLD_NOLOAD: only a module the host has already loaded; the handle is
  // kept, which costs nothing since the host loads it to stay.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!module) {
    throw std::runtime_error("FrameTap: " + path + " is not loaded");
  }
  auto accessor = reinterpret_cast<decltype(&korvane_frame_tap)>(dlsym(module, "korvane_frame_tap"));
  if (!accessor) {
    throw std::runtime_error("FrameTap: " + path + " is not the tapped module");
  }
  counts = accessor();
}

}  // namespace korvane::test

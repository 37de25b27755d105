// The plug-in loaded from the built bundle as the program loads it: its
// module opened, its descriptor taken from lv2_descriptor and an instance
// made at 48 kHz; cleaned up and unloaded when it goes.
#pragma once

#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <string>

namespace korvane::test {

class BundlePlugin {
 public:
  BundlePlugin() = default;
  ~BundlePlugin() {
    if (handle) {
      descriptor->cleanup(handle);
    }
    if (module) {
      dlclose(module);
    }
  }
  BundlePlugin(const BundlePlugin&) = delete;
  BundlePlugin& operator=(const BundlePlugin&) = delete;

  /// Loads and instantiates with the features; false, with error telling
  /// why, when any step fails.
  bool load(const LV2_Feature* const* features) {
    module = dlopen(KORVANE_BUNDLE_DIR "/korvane_dsp.so", RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      error = dlerror();
      return false;
    }
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
    descriptor = entry ? entry(0) : nullptr;
    if (!descriptor) {
      error = "no plug-in descriptor";
      return false;
    }
    handle = descriptor->instantiate(descriptor, 48000.0, KORVANE_BUNDLE_DIR "/", features);
    if (!handle) {
      error = "instantiate failed";
      return false;
    }
    return true;
  }

  void* module = nullptr;
  const LV2_Descriptor* descriptor = nullptr;
  LV2_Handle handle = nullptr;
  std::string error;
};

}  // namespace korvane::test

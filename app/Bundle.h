// The bundle's two modules, found and loaded as a host loads them: the
// folder korvane.lv2 in the first of the LV2 folders that holds it, and
// its plug-in and interface through their entry points.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <string>
#include <vector>

namespace korvane::app {

/// The folders searched for the bundle: those of $LV2_PATH (colon-parted)
/// when it is set, else ~/.lv2, /usr/local/lib/lv2 and /usr/lib/lv2.
std::vector<std::string> LV2Folders();

class Bundle {
 public:
  /// Finds and loads the bundle; throws std::runtime_error with one line
  /// when it is not there or a module does not load.
  Bundle();
  /// Unloads the plug-in's module (the interface's stays: it holds the GL
  /// driver, which does not take kindly to being unloaded).
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  /// The bundle's folder, ending in '/'.
  const std::string& path() const { return folder; }
  /// The plug-in whose URI is the analyser's.
  const LV2_Descriptor* plugin() const { return dsp; }
  /// The analyser's interface.
  const LV2UI_Descriptor* ui() const { return view; }

 private:
  std::string folder;
  void* dspModule = nullptr;
  void* uiModule = nullptr;
  const LV2_Descriptor* dsp = nullptr;
  const LV2UI_Descriptor* view = nullptr;
};

}  // namespace korvane::app

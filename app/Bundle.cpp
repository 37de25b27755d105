/*
 * Looks through the LV2 folders for a korvane.lv2 that holds both modules, opens the plug-in's,
 * then the interface's, and keeps the descriptors that their entry functions return. The
 * descriptors belong to the modules, so they are for use while the Bundle lives. A failure at any
 * of these steps leaves the constructor by an exception, so a finished Bundle has both modules and
 * both descriptors.
 */
#include "app/Bundle.h"

#include "common/KorvaneURI.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace korvane::app {

namespace {

constexpr const char* kDspModule = "korvane_dsp.so";
constexpr const char* kUiModule = "korvane_ui.so";

void* load(const std::string& path, int flags) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call in the middle of
  // running.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | flags);
  if (!module) {
    const char* error = dlerror();
    throw std::runtime_error("cannot load " + path + ": " + (error ? error : "unknown error"));
  }
  return module;
}

}  // namespace

std::vector<std::string> LV2Folders() {
  std::vector<std::string> folders;
  const char* path = std::getenv("LV2_PATH");
  if (path && path[0] != '\0') {
    const std::string all = path;
    size_t from = 0;
    // Empty pieces are dropped: "/a::/b" gives /a and /b. After the last piece from is one past
    // the length, which ends the loop.
    while (from <= all.size()) {
      const size_t colon = std::min(all.find(':', from), all.size());
      if (colon > from) {
        folders.push_back(all.substr(from, colon - from));
      }
      from = colon + 1;
    }
    return folders;
  }
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') {
    folders.push_back(std::string(home) + "/.lv2");
  }
  folders.emplace_back("/usr/local/lib/lv2");
  folders.emplace_back("/usr/lib/lv2");
  return folders;
}

Bundle::Bundle() {
  for (const std::string& base : LV2Folders()) {
    const std::string candidate = base + "/korvane.lv2/";
    // A folder with only one of the modules is passed over. The first with both is final, even
    // when loading from it then fails.
    if (access((candidate + kDspModule).c_str(), R_OK) == 0 &&
        access((candidate + kUiModule).c_str(), R_OK) == 0) {
      folder = candidate;
      break;
    }
  }
  if (folder.empty()) {
    const char* path = std::getenv("LV2_PATH");
    throw std::runtime_error(std::string("no korvane.lv2 bundle in ") +
                             (path && path[0] != '\0'
                                  ? "LV2_PATH (" + std::string(path) + ")"
                                  : std::string("~/.lv2, /usr/local/lib/lv2 or /usr/lib/lv2")));
  }
  try {
    dspModule = load(folder + kDspModule, 0);
    auto* dspEntry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(dspModule, "lv2_descriptor"));
    dsp = dspEntry ? dspEntry(0) : nullptr;
    if (!dsp || !dsp->URI || std::strcmp(dsp->URI, KORVANE_URI) != 0) {
      throw std::runtime_error(folder + kDspModule + " does not hold the plug-in " KORVANE_URI);
    }
    uiModule = load(folder + kUiModule, RTLD_NODELETE);
    auto* uiEntry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(uiModule, "lv2ui_descriptor"));
    view = uiEntry ? uiEntry(0) : nullptr;
    if (!view || !view->URI || std::strcmp(view->URI, KORVANE_UI_URI) != 0) {
      throw std::runtime_error(folder + kUiModule + " does not hold the interface " KORVANE_UI_URI);
    }
  } catch (...) {
    // The destructor does not run for a constructor that throws, so what was opened so far is
    // closed here.
    if (uiModule) {
      dlclose(uiModule);
    }
    if (dspModule) {
      dlclose(dspModule);
    }
    throw;
  }
}

Bundle::~Bundle() {
  dlclose(uiModule);
  dlclose(dspModule);
}

}  // namespace korvane::app

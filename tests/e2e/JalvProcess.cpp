/*
 * Builds the folders, environment and arguments that jalv.gtk3 needs to run apart from the user's
 * own setup, starts it, and later picks the fault lines out of its log. The caller's JACK
 * variables are the base of the environment, so jalv reaches the same server as the other clients.
 */
#include "JalvProcess.h"

#include "SessionLog.h"

#include "common/KorvaneURI.h"

#include <signal.h>

#include <filesystem>
#include <regex>

namespace korvane::test::e2e {

std::string JalvProcess::bundleFolder(const std::string& folder) {
  const std::string lv2 = folder + "/lv2";
  std::filesystem::create_directories(lv2);
  const std::string link = lv2 + "/korvane.lv2";
  // A later run in the same folder finds the link already there. symlink_status looks at the link
  // itself, so even one whose target is gone counts as present and is not created twice, which
  // would throw.
  if (!std::filesystem::exists(std::filesystem::symlink_status(link))) {
    std::filesystem::create_directory_symlink(KORVANE_BUNDLE_DIR, link);
  }
  return lv2;
}

JalvProcess::JalvProcess(const std::string& folder, const std::string& display, const Environment& jack,
                         const std::string& name, const std::string& loadDir)
    : client(name) {
  const std::string home = folder + "/home";
  std::filesystem::create_directories(home);
  Environment env = jack;
  env["DISPLAY"] = display;
  env["MESA_SHADER_CACHE_DISABLE"] = "true";
  env["LV2_PATH"] = bundleFolder(folder) + ":/usr/lib/lv2";
  // GTK keeps its recent files and settings here, not in the user's home.
  env["HOME"] = home;
  env["XDG_CONFIG_HOME"] = home + "/.config";
  env["XDG_DATA_HOME"] = home + "/.local/share";
  env["GSETTINGS_BACKEND"] = "memory";
  env["NO_AT_BRIDGE"] = "1";
  env["GDK_BACKEND"] = "x11";
  env["WAYLAND_DISPLAY"] = std::nullopt;
  // With -x jalv takes exactly this client name instead of a variant of it.
  std::vector<std::string> argv{"jalv.gtk3", "--jack-name", name, "-x"};
  if (!loadDir.empty()) {
    argv.push_back("-l");
    argv.push_back(loadDir);
  }
  argv.push_back(KORVANE_URI);
  jalv = std::make_unique<ChildProcess>(argv, env, folder + "/jalv-" + name + ".log");
}

JalvProcess::~JalvProcess() { jalv->stop(SIGTERM, std::chrono::seconds(5)); }

std::vector<std::string> JalvProcess::faults() const {
  // Anchored at the line's start: "error: KorvaneUI::" matches, the name in mid-line does not.
  static const std::regex library(R"(^(error: |warning: )?Korvane[A-Za-z]*(::|\s))");
  static const std::regex other(
      R"(Sanitizer|runtime error:|buffer overflow|X Window System error|X Error of failed request|XIO:|BadWindow|BadDrawable|Segmentation fault|Aborted)");
  return faultLines(log(), library, other, NotesAt::lineStart);
}

}  // namespace korvane::test::e2e

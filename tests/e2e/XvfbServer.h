// A private X server for one test: Xvfb picks a free display number and
// reports it through -displayfd, so tests can run side by side. With
// refresh60 a 60 Hz mode is added and selected through XRandR; without it
// the server keeps its own mode, which reports a refresh rate of 0.
#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace korvane::test::e2e {

class XvfbServer {
 public:
  /// Starts Xvfb with a 1280 x 1024 screen, logging into folder; throws
  /// when it does not come up or the mode cannot be selected.
  XvfbServer(const std::string& folder, bool refresh60);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  /// The display name, ":N".
  const std::string& display() const { return name; }

 private:
  void selectMode60(const std::string& folder);

  std::unique_ptr<ChildProcess> server;
  std::string name;
};

}  // namespace korvane::test::e2e

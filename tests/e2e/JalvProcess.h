// jalv.gtk3 running the analyser with its interface: a named JACK client on
// a given server and display, the build tree's bundle found through a link
// in the test's folder, and what it printed, sorted into the lines that
// report a fault.
#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace korvane::test::e2e {

class JalvProcess {
 public:
  /// Starts jalv.gtk3 as JACK client name; with loadDir, restoring the state
  /// saved there before the first cycle.
  JalvProcess(const std::string& folder, const std::string& display, const Environment& jack,
              const std::string& name, const std::string& loadDir = {});
  /// Stops it if it still runs.
  ~JalvProcess();
  JalvProcess(const JalvProcess&) = delete;
  JalvProcess& operator=(const JalvProcess&) = delete;

  /// The JACK client name.
  const std::string& name() const { return client; }
  /// The process.
  ChildProcess& process() { return *jalv; }
  /// Everything it printed so far.
  std::string log() const { return jalv->log(); }
  /// Lines that report a fault: an error from either library, sanitizer
  /// output, an X error, a message buffer overflow.
  std::vector<std::string> faults() const;

  /// The folder that LV2_PATH names, holding a link to the build's bundle.
  static std::string bundleFolder(const std::string& folder);

 private:
  std::string client;
  std::unique_ptr<ChildProcess> jalv;
};

}  // namespace korvane::test::e2e

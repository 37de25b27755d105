// A private JACK server for one test on the dummy driver (no sound card, no
// real-time scheduling), under a name no other test uses.
#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace korvane::test::e2e {

class JackServer {
 public:
  /// Starts jackd at rate Hz with 256-frame periods and waits until a
  /// client can connect; throws when it does not come up.
  JackServer(const std::string& folder, int rate);
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  /// The server's name.
  const std::string& name() const { return serverName; }
  /// What a client process needs to reach this server and no other.
  Environment clientEnvironment() const;

 private:
  std::string serverName;
  std::unique_ptr<ChildProcess> server;
};

}  // namespace korvane::test::e2e

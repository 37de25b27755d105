/*
 * Runs jackd as a child process and holds the constructor until a probe client can connect or the
 * start has failed. The generated server name ties the parts together: it goes to jackd, to the
 * probe and into the environment handed to clients.
 */
#include "JackServer.h"

#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace korvane::test::e2e {

namespace {

// libjack reports every refused connection on standard error; while a test
// waits for a server that is still starting, that is only noise.
void quiet(const char*) {}

// Tests readiness by opening a real client and closing it at once. JackNoStartServer keeps libjack
// from launching a server itself, which would make the probe succeed without ours.
bool answers(const std::string& name) {
  jack_set_error_function(quiet);
  jack_set_info_function(quiet);
  jack_status_t status{};
  jack_client_t* probe =
      jack_client_open("korvane-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                       &status, name.c_str());
  if (!probe) {
    return false;
  }
  jack_client_close(probe);
  return true;
}

}  // namespace

JackServer::JackServer(const std::string& folder, int rate) {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, the counter the servers within one:
  // process 4321 gets korvane-e2e-4321-0, then korvane-e2e-4321-1.
  serverName = "korvane-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  server = std::make_unique<ChildProcess>(
      std::vector<std::string>{"jackd", "-n", serverName, "--no-realtime", "-d", "dummy", "-r",
                               std::to_string(rate), "-p", "256"},
      Environment{{"JACK_NO_AUDIO_RESERVATION", "1"}, {"JACK_DEFAULT_SERVER", serverName}},
      folder + "/jackd.log");
  // An exit of jackd also ends the wait, so a failed start need not use up the 30 seconds; hence
  // the second look at running() below.
  const bool up =
      pollFor(std::chrono::seconds(30), [&] { return !server->running() || answers(serverName); });
  if (!up || !server->running()) {
    throw std::runtime_error("jackd did not start:\n" + server->log());
  }
}

JackServer::~JackServer() { server->stop(SIGTERM, std::chrono::seconds(5)); }

Environment JackServer::clientEnvironment() const {
  return {
      {"JACK_DEFAULT_SERVER", serverName}, {"JACK_NO_START_SERVER", "1"}, {"JACK_NO_AUDIO_RESERVATION", "1"}};
}

}  // namespace korvane::test::e2e

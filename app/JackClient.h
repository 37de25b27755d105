// The program's JACK client: two inputs and two pass-through outputs whose
// process callback runs the plug-in's cycle, and the connections asked for.
#pragma once

#include "app/AudioCycle.h"

#include <jack/jack.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvane::app {

/// No JACK server to talk to.
struct NoServer : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class JackClient {
 public:
  /// Opens the client under name without starting a server and registers
  /// its ports; throws NoServer, or std::runtime_error with one line.
  explicit JackClient(const std::string& name);
  /// Closes the client (deactivating it first).
  ~JackClient();
  JackClient(const JackClient&) = delete;
  JackClient& operator=(const JackClient&) = delete;

  /// The server's sample rate, Hz.
  double sampleRate() const;
  /// The client's name as the server gave it.
  std::string name() const;

  /// Starts processing with cycle (which outlives the activation).
  void activate(AudioCycle& cycle);
  /// Stops processing; again, or after the server went away, does nothing.
  void deactivate();

  /// Connects source (a port's name or alias) to the left (channel 0) or
  /// the right (1) input; false, with one line on standard error, when it cannot.
  bool connectInput(const std::string& source, int channel);
  /// The first two physical capture ports, in order (fewer when there are fewer).
  std::vector<std::string> physicalCapture() const;

  /// True once the server has gone away (set on one of JACK's threads).
  bool serverGone() const { return gone.load(); }

 private:
  static int process(jack_nframes_t n, void* self);
  static void shutdown(void* self);
  jack_port_t* findPort(const std::string& name) const;

  jack_client_t* client = nullptr;
  jack_port_t* ports[4] = {};  // in_left, in_right, out_left, out_right
  std::atomic<AudioCycle*> cycle{nullptr};
  std::atomic<bool> gone{false};
  bool active = false;
};

}  // namespace korvane::app

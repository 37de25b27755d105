// The test signal, as a JACK client inside the test process: a sine on each
// of two outputs (by default 1 kHz left and 5 kHz right at -20 dBFS) played
// into the host's inputs, and two inputs that listen to the host's outputs,
// so a test can tell whether audio still flows through the plug-in.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <string>

namespace korvane::test::e2e {

class ToneClient {
 public:
  /// Opens the client on server and starts playing; throws when it cannot.
  ToneClient(const std::string& server, double leftHz = 1000.0, double rightHz = 5000.0,
             float amplitude = 0.1f);
  /// Closes the client.
  ~ToneClient();
  ToneClient(const ToneClient&) = delete;
  ToneClient& operator=(const ToneClient&) = delete;

  /// Waits for the client host's ports (in_left, in_right, out_left,
  /// out_right) and connects the tones to its inputs and its outputs to the
  /// listening inputs; false when the ports did not appear in time.
  bool connectTo(const std::string& host, std::chrono::milliseconds timeout);
  /// The same with the host's four ports named in full ("client:port"), in
  /// the order in_left, in_right, out_left, out_right.
  bool connectPorts(const std::string (&host)[4], std::chrono::milliseconds timeout);
  /// Frames heard back from the host with both tones present (audio thread
  /// counts, any thread reads).
  long long heardFrames() const { return heard.load(); }
  /// Moves the two tones to new frequencies (Hz) from the next period on.
  void retune(double leftHz, double rightHz);
  /// The server's sample rate, Hz.
  int sampleRate() const;
  /// Whether the server's transport is rolling (or about to, once every
  /// client that follows it is ready).
  bool transportRolling() const;

 private:
  static int process(jack_nframes_t frames, void* self);

  jack_client_t* client;
  jack_port_t* outLeft;
  jack_port_t* outRight;
  jack_port_t* inLeft;
  jack_port_t* inRight;
  std::atomic<double> stepLeft;   // cycles per frame
  std::atomic<double> stepRight;  // cycles per frame
  double phaseLeft;               // cycles, 0 .. 1
  double phaseRight;
  float amplitude;  // peak, full scale 1
  std::atomic<long long> heard;
};

}  // namespace korvane::test::e2e

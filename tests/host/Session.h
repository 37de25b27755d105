// The plug-in and its interface wired together as a host wires them: what
// the interface writes reaches the plug-in's control port in the next
// cycle, and every notify event of a cycle is delivered to the interface's
// port_event on the host thread. Cycles run on demand (cycle) or on an
// audio thread of the session's own, paced at the sample rate (stream).
//
//   UIHost ui;  PluginHost dsp(ui.uridMap(), ui.log(), 48000);
//   Session session(ui, dsp);                  // wires them
//   ASSERT_TRUE(ui.instantiate());
//   session.startStreaming(256);               // a 1 kHz / 5 kHz tone at -20 dBFS
//   ...
//   session.stopStreaming();
#pragma once

#include "host/TwoTone.h"
#include "host/UIHost.h"
#include "support/PluginHost.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace korvane::test {

class Session {
 public:
  /// Most notify events left undelivered before a streaming cycle drops its
  /// own, as a host's full ring would.
  static constexpr size_t maxPendingEvents = 512;

  /// Wires ui and plugin (both outlive the session); the signal is 1 kHz
  /// left, 5 kHz right, at -20 dBFS.
  Session(UIHost& ui, PluginHost& plugin);
  /// Stops streaming and unwires the two.
  ~Session();

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Replaces the signal (not while streaming).
  void setSignal(double leftHz, double rightHz, float amplitude);
  /// Runs one cycle of n frames and queues its notify events to the interface.
  void cycle(uint32_t n);
  /// Runs count cycles of n frames, then waits until the interface has them all.
  void cycles(int count, uint32_t n);
  /// Starts an audio thread running cycles of n frames at the sample rate.
  void startStreaming(uint32_t n);
  /// Stops the audio thread (the events already queued are still delivered).
  void stopStreaming();
  /// Frames run so far.
  uint64_t frames() const { return framesRun.load(); }
  /// Notify events dropped because the interface fell behind.
  uint64_t dropped() const { return droppedEvents.load(); }

 private:
  void runCycle(uint32_t n, bool mayDrop);

  UIHost& ui;
  PluginHost& plugin;
  std::mutex cycleLock;  // one cycle at a time
  TwoTone signal;
  std::vector<float> left, right;
  std::atomic<uint64_t> framesRun{0};
  std::atomic<uint64_t> droppedEvents{0};
  std::atomic<bool> streaming{false};
  std::thread audio;
};

}  // namespace korvane::test

// The plug-in and its interface wired as a host wires them, with an audio
// thread of the rig's own: every write of the interface reaches the
// plug-in's control port in the next cycle, and the notify events of each
// cycle go to the interface's port_event on the host thread. The rig counts
// and digests every raw-audio frame it hands over and remembers the last
// view settings the interface wrote.
//
// It never drops an event: when the interface falls behind by maxBacklog
// undelivered events the audio thread waits (a host with a blocking ring).
// With burstCycles above 1 it hands the events of that many cycles over at
// once, as a host that delivers in bursts.
//
// The test thread owns the object; pause, resume, stop and runFrames are
// for the test thread.
#pragma once

#include "PluginState.h"
#include "host/UIHost.h"
#include "support/PluginHost.h"

#include <lv2/atom/forge.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace korvane::test {

class Rig {
 public:
  /// Writes the next n input frames of each channel.
  using Signal = std::function<void(float* left, float* right, uint32_t n)>;
  /// Judges one view-settings message the interface wrote: true when sound.
  using SettingsCheck = std::function<bool(const SettingsBits&)>;

  struct Options {
    std::vector<uint32_t> blockSizes = {256};  // frames per cycle, taken in turn (1 .. 16384)
    size_t maxBacklog = 64;                    // undelivered port events before the audio thread waits
    uint32_t burstCycles = 1;                  // cycles whose notify events are handed over together
    double pace = 0.0;                         // at most this many times real time; 0: no pacing
  };

  /// Wires ui and plugin (both outlive the rig); the signal is 1 kHz left,
  /// 5 kHz right, at -20 dBFS.
  Rig(UIHost& ui, PluginHost& plugin, Options options);
  /// Stops the audio thread and unwires.
  ~Rig();

  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  /// Replaces the signal (any time; it takes effect at the next cycle).
  void setSignal(Signal signal);
  /// Checks every view-settings message the interface writes from now on.
  void setSettingsCheck(SettingsCheck check);

  /// Starts the audio thread; it ends by itself once limit frames have run.
  void start(uint64_t limit = std::numeric_limits<uint64_t>::max());
  /// True while the audio thread runs cycles.
  bool running() const { return active.load(); }
  /// Waits until the audio thread has ended by itself.
  void join();
  /// Returns once the audio thread is parked between two cycles, with the
  /// events of the last cycles handed over.
  void pause();
  /// Lets a paused audio thread go on.
  void resume();
  /// Ends the audio thread (its events are handed over first).
  void stop();
  /// Runs cycles of frames on this thread (no audio thread may run), hands
  /// their events over and waits until the interface has them all.
  void runFrames(uint64_t frames);

  /// Frames run so far.
  uint64_t framesRun() const { return frames.load(); }
  /// Frames of the raw-audio events handed to the interface so far.
  uint64_t rawFrames() const { return raw.load(); }
  /// FrameDigest of those frames, in order.
  uint64_t rawDigest() const { return digest.load(); }
  /// View-settings messages the interface wrote so far.
  int settingsWritten() const { return settingsCount.load(); }
  /// Of those, the ones the check refused.
  int settingsRefused() const { return refusedCount.load(); }
  /// The first refused message, if any.
  std::optional<SettingsBits> firstRefused();
  /// The last view settings the interface wrote, if any.
  std::optional<SettingsBits> lastSettings();

 private:
  void loop(uint64_t limit);
  void cycle(uint32_t n);
  void handOver();
  void onWrite(const WrittenMessage& message);
  uint32_t nextBlock(uint64_t left);

  UIHost& ui;
  PluginHost& plugin;
  const MessageURIDs urids;
  LV2_URID objectType;
  Options options;

  std::mutex cycleLock;  // one cycle at a time; guards the fields below it
  Signal signal;
  size_t blockIndex = 0;
  std::vector<float> left, right;
  std::vector<std::vector<uint8_t>> burst;  // events not yet handed over
  uint32_t burstFill = 0;                   // cycles in burst

  std::mutex stateLock;  // pausing
  std::condition_variable stateChanged;
  bool pauseRequested = false;
  bool parked = false;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> active{false};
  std::thread audio;

  std::atomic<uint64_t> frames{0};
  std::atomic<uint64_t> raw{0};
  std::atomic<uint64_t> digest;

  std::mutex settingsLock;  // the fields below, written on the interface's threads
  SettingsCheck check;
  std::optional<SettingsBits> last;
  std::optional<SettingsBits> refused;
  std::atomic<int> settingsCount{0};
  std::atomic<int> refusedCount{0};
};

}  // namespace korvane::test

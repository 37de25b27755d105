// A small LV2 host for the plug-in: loads korvane_dsp from the built bundle,
// instantiates it at a sample rate with the host's URID map and log, owns
// its six port buffers and runs its cycles. Messages queued for the control
// port (from any thread) go into the next cycle; each cycle's notify events
// come back as copies.
//
// run() is for one thread at a time (the audio thread).
#pragma once

#include "host/LogCapture.h"
#include "support/UridMap.h"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace korvane::test {

class PluginHost {
 public:
  /// The most frames one cycle may carry.
  static constexpr uint32_t maxFrames = 16384;

  /// Loads, instantiates, connects and activates the plug-in; throws
  /// std::runtime_error when any of that fails.
  PluginHost(UridMap& map, LogCapture& log, double sampleRate);
  /// Deactivates and cleans up the plug-in.
  ~PluginHost();

  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  /// Queues an object atom (size bytes) as an event of the next cycle's control port.
  void queueControl(const void* atom, uint32_t size);
  /// Runs one cycle of n frames of the given input and returns a copy of
  /// every event atom the plug-in wrote into its notify port, in order.
  std::vector<std::vector<uint8_t>> run(uint32_t n, const float* left, const float* right);
  /// The output of the last cycle, per channel.
  const float* outputLeft() const { return outLeft.data(); }
  const float* outputRight() const { return outRight.data(); }
  double sampleRate() const { return rate; }
  /// The plug-in's descriptor and instance.
  const LV2_Descriptor* descriptor() const { return plugin; }
  LV2_Handle instance() const { return handle; }

 private:
  double rate;  // Hz
  void* library = nullptr;
  const LV2_Descriptor* plugin = nullptr;
  LV2_Handle handle = nullptr;
  LV2_URID atomSequence;
  LV2_URID atomChunk;
  std::vector<uint64_t> control;  // 8-aligned atom sequences
  std::vector<uint64_t> notify;
  std::vector<float> inLeft, inRight, outLeft, outRight;
  std::mutex queueLock;
  std::vector<std::vector<uint64_t>> queued;  // control events of the next cycle
  std::vector<std::vector<uint64_t>> taken;   // the cycle's own copy
};

}  // namespace korvane::test

// The plug-in's audio cycle as the program runs it on JACK's process
// thread: the interface's messages taken from one ring into the control
// port's sequence, the plug-in run, and every event of its notify port put
// into the other ring for the view's side. Everything is allocated by the
// constructor; run allocates nothing, takes no lock and makes no system call.
#pragma once

#include "app/MessageRing.h"

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace korvane::app {

class AudioCycle {
 public:
  /// The most frames one cycle takes; a longer cycle passes silence.
  static constexpr uint32_t kMaxFrames = 16384;
  /// The control port's room for the interface's messages each cycle, bytes.
  static constexpr uint32_t kControlBytes = 64 * 1024;

  /// A cycle for the instance of plugin (connected to ports 0 and 1 here),
  /// reading toPlugin and filling toView; map gives the atom types.
  AudioCycle(const LV2_Descriptor* plugin, LV2_Handle instance, LV2_URID_Map* map, MessageRing& toPlugin,
             MessageRing& toView);
  AudioCycle(const AudioCycle&) = delete;
  AudioCycle& operator=(const AudioCycle&) = delete;

  /// Audio thread: one cycle of n frames from the two inputs to the two outputs.
  void run(uint32_t n, const float* inLeft, const float* inRight, float* outLeft, float* outRight);

  /// Messages of the interface handed to the plug-in so far (any thread).
  uint64_t delivered() const { return deliveredMessages.load(std::memory_order_acquire); }
  /// Notify events dropped because the view's side fell behind (any thread).
  uint64_t dropped() const { return droppedEvents.load(std::memory_order_relaxed); }

 private:
  uint64_t fillControl();  // the messages taken
  void forwardNotify();

  const LV2_Descriptor* plugin;
  LV2_Handle instance;
  MessageRing& toPlugin;
  MessageRing& toView;
  LV2_URID sequenceType;
  LV2_URID chunkType;
  uint32_t notifyBytes;
  // 8-aligned, as atoms are.
  std::unique_ptr<uint64_t[]> control;
  std::unique_ptr<uint64_t[]> notify;
  std::atomic<uint64_t> deliveredMessages{0};
  std::atomic<uint64_t> droppedEvents{0};
};

}  // namespace korvane::app

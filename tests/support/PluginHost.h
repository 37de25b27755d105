// A small LV2 host for the plug-in's tests: loads the build tree's bundle
// alone with lilv, instantiates the plug-in with our own URID map and a
// capturing log, owns the six port buffers and runs cycles.
#pragma once

#include "support/ControlSequence.h"
#include "support/Layouts.h"
#include "support/LogCapture.h"
#include "support/UridMap.h"

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace korvane::test {

/// The lilv world holding only the build tree's bundle (loaded once).
LilvWorld* test_world();
/// The plug-in as that world describes it.
const LilvPlugin* korvane_plugin();

/// Which features an instance is offered.
struct HostFeatures {
  bool map = true;
  bool log = true;
};

class PluginHost {
  // First, so that urid and log can refer to them.
  std::unique_ptr<UridMap> own_map;  // when no map was given
  std::unique_ptr<LogCapture> own_log;

 public:
  /// Bytes the notify buffer has unless a test sets its capacity.
  static constexpr uint32_t default_notify_capacity = 1 << 20;
  /// Bytes after the notify capacity, filled with guard_byte before every cycle.
  static constexpr uint32_t guard_bytes = 64;
  static constexpr uint8_t guard_byte = 0xA5;
  /// The notify capacity of a host made for a session: room for several
  /// cycles' messages of maxFrames each.
  static constexpr uint32_t session_notify_capacity = 262144 - sizeof(LV2_Atom);

  /// The most frames one cycle of run(n, left, right) may carry.
  static constexpr uint32_t maxFrames = 16384;

  /// Instantiates the plug-in with a map and log of its own (after
  /// `prepare` has seen the map); instance() is null when that failed.
  explicit PluginHost(double sample_rate = 48000.0, HostFeatures features = {},
                      const std::function<void(UridMap&)>& prepare = {});
  /// Instantiates and activates the plug-in with the given map and log
  /// (both outlive the host), with room for cycles of maxFrames; throws
  /// std::runtime_error when that fails.
  PluginHost(UridMap& map, LogCapture& log, double sample_rate);
  /// Deactivates the plug-in when it was activated, and frees it.
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  LilvInstance* instance() const { return lilv; }
  LV2_Handle handle() const { return lilv ? lilv_instance_get_handle(lilv) : nullptr; }
  /// The plug-in's descriptor (null when instantiation failed).
  const LV2_Descriptor* descriptor() const { return lilv ? lilv_instance_get_descriptor(lilv) : nullptr; }
  double sampleRate() const { return rate; }
  /// The state interface, from extension_data.
  const LV2_State_Interface* state_interface() const;

  /// The next cycle's input; resizes the outputs and reconnects the ports.
  void set_input(std::vector<float> left, std::vector<float> right);
  /// A recognisable input of n frames: every sample different from the others.
  void set_test_input(uint32_t n, float offset = 0.0f);
  /// Connects each output to its input's buffer (the host's in-place case).
  void set_in_place(bool left, bool right);
  /// The notify buffer's capacity in bytes, written into its header each cycle.
  void set_notify_capacity(uint32_t bytes);
  /// Runs one cycle of n frames (on a test input when the current one is
  /// shorter), then empties the control sequence.
  void run(uint32_t n);

  /// Queues an object atom (size bytes) as an event of a later cycle of
  /// run(n, left, right); any thread.
  void queueControl(const void* atom, uint32_t size);
  /// Runs one cycle of n frames (at most maxFrames) of the given input,
  /// with as many queued events as fit on the control port (the rest wait
  /// for the next cycle), and returns a copy of every event atom the
  /// plug-in wrote into its notify port, in order.
  std::vector<Bytes> run(uint32_t n, const float* left, const float* right);
  /// The outputs of the last cycle, per channel.
  const float* outputLeft() const { return out_left.data(); }
  const float* outputRight() const { return out_right.data(); }

  /// The notify port's sequence after the last cycle: header plus events.
  Bytes notify_sequence() const;
  /// The notify buffer as a whole, guard bytes included.
  const std::vector<uint8_t>& notify_buffer() const { return notify; }
  /// True when no byte past the capacity was written in the last cycle.
  bool guard_intact() const;
  /// The notify buffer as the host prepared it before the last cycle.
  Bytes prepared_notify() const;

  UridMap& urid;
  LogCapture& log;
  Vocabulary vocabulary{urid};
  ControlSequence control{urid};
  std::vector<float> in_left, in_right, out_left, out_right;

 private:
  void instantiate(HostFeatures features);
  void connect_audio();

  double rate;  // Hz
  LilvInstance* lilv = nullptr;
  bool activated = false;
  std::mutex queue_lock;
  std::vector<Bytes> queued;  // control events for the next cycles
  uint32_t capacity = default_notify_capacity;
  std::vector<uint8_t> notify;  // kept 8-byte aligned by its allocator
  bool left_in_place = false;
  bool right_in_place = false;
};

/// The settings as the next save reports them, through the state interface.
Settings saved_settings(const PluginHost& host);

}  // namespace korvane::test

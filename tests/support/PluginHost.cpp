/*
 * Runs the plug-in in the test process as an LV2 host would. The constructors create the instance
 * and connect its ports; from then on a cycle prepares the notify buffer, runs the plug-in and
 * empties the control sequence. The run that takes sample pointers adds queued control events
 * before that cycle and copies the plug-in's events out after it. Whenever a port's buffer may
 * have moved, it must be connected again before the next cycle. The queue alone is guarded by a
 * lock, so other threads may add events but not run cycles.
 */
#include "support/PluginHost.h"

#include "common/AtomRead.h"
#include "common/KorvaneURI.h"
#include "common/SettingsWire.h"
#include "support/Features.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace korvane::test {

// Built at the first call and kept until the process ends, since the plug-in pointer below belongs
// to this world.
LilvWorld* test_world() {
  static LilvWorld* world = [] {
    LilvWorld* w = lilv_world_new();
    // Only the build tree's bundle: no installed copy can shadow it.
    LilvNode* bundle = lilv_new_file_uri(w, nullptr, KORVANE_BUNDLE_DIR "/");
    lilv_world_load_bundle(w, bundle);
    lilv_node_free(bundle);
    return w;
  }();
  return world;
}

const LilvPlugin* korvane_plugin() {
  static const LilvPlugin* plugin = [] {
    LilvWorld* world = test_world();
    LilvNode* uri = lilv_new_uri(world, KORVANE_URI);
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (!p) {
      // A throw leaves the static uninitialised, so the next call searches again instead of
      // returning null.
      throw std::runtime_error("the plug-in is not in " KORVANE_BUNDLE_DIR);
    }
    return p;
  }();
  return plugin;
}

PluginHost::PluginHost(double sample_rate, HostFeatures features,
                       const std::function<void(UridMap&)>& prepare)
    : own_map(std::make_unique<UridMap>()),
      own_log(std::make_unique<LogCapture>(*own_map)),
      urid(*own_map),
      log(*own_log),
      rate(sample_rate) {
  // Runs before the plug-in is created, so the test can change the map before the plug-in sees it.
  if (prepare) {
    prepare(urid);
  }
  instantiate(features);
  // Without an instance there is nothing to connect ports to. This constructor does not activate
  // the plug-in; a test that wants that does it itself.
  if (lilv) {
    set_notify_capacity(default_notify_capacity);
    set_input({}, {});
  }
}

PluginHost::PluginHost(UridMap& map, LogCapture& log, double sample_rate)
    : urid(map), log(log), rate(sample_rate) {
  instantiate({});
  if (!lilv) {
    // The destructor does not run after a throw here, but with no instance there is nothing to
    // free.
    throw std::runtime_error("PluginHost: instantiate failed");
  }
  set_notify_capacity(session_notify_capacity);
  // Full-length buffers from the start let the pointer form of run copy up to maxFrames samples
  // without allocating or reconnecting the audio ports.
  set_input(std::vector<float>(maxFrames), std::vector<float>(maxFrames));
  lilv_instance_activate(lilv);
  activated = true;
}

void PluginHost::instantiate(HostFeatures features) {
  const OfferedFeatures offered(urid, log, features.map, features.log);
  lilv = lilv_plugin_instantiate(korvane_plugin(), rate, offered.list());
  if (!lilv) {
    return;
  }
  // Port 0 is connected only here, so the control sequence must keep its address while events are
  // added and cleared.
  lilv_instance_connect_port(lilv, 0, control.sequence());
}

PluginHost::~PluginHost() {
  if (lilv) {
    if (activated) {
      lilv_instance_deactivate(lilv);
    }
    lilv_instance_free(lilv);
  }
}

const LV2_State_Interface* PluginHost::state_interface() const {
  return static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(lilv, LV2_STATE__interface));
}

void PluginHost::set_input(std::vector<float> left, std::vector<float> right) {
  in_left = std::move(left);
  in_right = std::move(right);
  out_left.assign(in_left.size(), 0.0f);
  out_right.assign(in_right.size(), 0.0f);
  // A host connects real buffers even for a cycle of no frames.
  for (auto* buffer : {&in_left, &in_right, &out_left, &out_right}) {
    buffer->reserve(1);
  }
  // The vectors were replaced, so the old port addresses no longer hold.
  connect_audio();
}

void PluginHost::set_test_input(uint32_t n, float offset) {
  std::vector<float> left(n);
  std::vector<float> right(n);
  for (uint32_t i = 0; i < n; ++i) {
    // With offset 0 the left channel is 0.5, 1.5, 2.5 and the right -0.25, -1.25, -2.25, so
    // swapped channels or shifted frames show up.
    left[i] = offset + 0.5f + static_cast<float>(i);
    right[i] = -offset - 0.25f - static_cast<float>(i);
  }
  set_input(std::move(left), std::move(right));
}

void PluginHost::set_in_place(bool left, bool right) {
  left_in_place = left;
  right_in_place = right;
  connect_audio();
}

void PluginHost::connect_audio() {
  lilv_instance_connect_port(lilv, 2, in_left.data());
  lilv_instance_connect_port(lilv, 3, in_right.data());
  // In place, the output port shares the input's buffer: the result lands in in_left and out_left
  // is not written. The same holds for the right channel.
  lilv_instance_connect_port(lilv, 4, left_in_place ? in_left.data() : out_left.data());
  lilv_instance_connect_port(lilv, 5, right_in_place ? in_right.data() : out_right.data());
}

void PluginHost::set_notify_capacity(uint32_t bytes) {
  capacity = bytes;
  // At least the atom header, where the host writes the capacity. A smaller
  // capacity keeps the buffer, so that changing it between cycles allocates
  // nothing; all past the capacity is guard bytes.
  const size_t size = std::max<size_t>(bytes, sizeof(LV2_Atom)) + guard_bytes;
  // The buffer only grows. Going from 1048576 bytes to 256 keeps all 1048640 in place, and the
  // guard then starts at byte 256. Growth may move the data, so port 1 is connected again.
  if (size > notify.size()) {
    notify.assign(size, guard_byte);
    lilv_instance_connect_port(lilv, 1, notify.data());
  }
}

Bytes PluginHost::prepared_notify() const {
  // Rebuilt from the current capacity rather than recorded, so it matches the last cycle only if
  // the capacity has not been changed since.
  Bytes prepared(notify.size(), guard_byte);
  const LV2_Atom header = {capacity, vocabulary.Chunk};
  std::memcpy(prepared.data(), &header, sizeof header);
  return prepared;
}

void PluginHost::run(uint32_t n) {
  if (in_left.size() < n || in_right.size() < n) {
    set_test_input(n);  // never a cycle longer than its buffers
  }
  // What a host does before each cycle: the capacity into the header, and
  // here guard bytes everywhere else to see what the plug-in wrote.
  std::fill(notify.begin(), notify.end(), guard_byte);
  // The type is Chunk until the plug-in writes its own sequence header, which is how the readers
  // below tell an untouched buffer from an answer.
  const LV2_Atom header = {capacity, vocabulary.Chunk};
  std::memcpy(notify.data(), &header, sizeof header);
  lilv_instance_run(lilv, n);
  // Cleared after the run, so an event reaches the plug-in in one cycle only.
  control.clear();
}

void PluginHost::queueControl(const void* atom, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(atom);
  // Copied before the lock is taken, which keeps the lock short and leaves the caller free to
  // reuse its memory.
  Bytes copy(bytes, bytes + size);
  const std::lock_guard<std::mutex> guard(queue_lock);
  queued.push_back(std::move(copy));
}

std::vector<Bytes> PluginHost::run(uint32_t n, const float* left, const float* right) {
  // Frames past maxFrames are dropped. The input buffers must already hold n samples, as they do
  // in a host made for a session.
  n = std::min(n, maxFrames);
  std::copy(left, left + n, in_left.begin());
  std::copy(right, right + n, in_right.begin());

  // The control port: this cycle's events, as many as fit; the rest wait.
  {
    const std::lock_guard<std::mutex> guard(queue_lock);
    size_t next = 0;
    for (; next < queued.size(); ++next) {
      if (!control.fits(queued[next])) {
        // Stops at the first event that does not fit, even if a later one is smaller, so events
        // keep the order they were queued in. The lock ends with this block, and other threads can
        // queue during the cycle.
        break;
      }
      control.raw_event(queued[next]);
    }
    queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(next));
  }

  run(n);

  std::vector<Bytes> events;
  const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(notify.data());
  // A buffer still marked Chunk, or a size beyond the capacity, gives no events.
  if (sequence->atom.type != vocabulary.Sequence || sequence->atom.size > capacity) {
    return events;
  }
  for_each_event(sequence, [&](const LV2_Atom* body) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(body);
    // Header and body are copied because the next cycle overwrites the notify buffer.
    events.emplace_back(bytes, bytes + sizeof(LV2_Atom) + body->size);
  });
  return events;
}

Bytes PluginHost::notify_sequence() const {
  LV2_Atom header;
  std::memcpy(&header, notify.data(), sizeof header);
  if (header.type != vocabulary.Sequence) {
    return {};
  }
  // Cut to the buffer's length, so an oversized header cannot make the copy read past its end.
  const size_t bytes = std::min<size_t>(sizeof header + header.size, notify.size());
  return Bytes(notify.begin(), notify.begin() + static_cast<std::ptrdiff_t>(bytes));
}

bool PluginHost::guard_intact() const {
  // The host writes the 8-byte header even when the capacity is smaller, so with a capacity of 4
  // the check starts at byte 8.
  const size_t end = std::max<size_t>(capacity, sizeof(LV2_Atom));
  for (size_t i = end; i < notify.size(); ++i) {
    if (notify[i] != guard_byte) {
      return false;
    }
  }
  return true;
}

Settings saved_settings(const PluginHost& host) {
  // Each entry by its key's row of the settings table; keys of no row, or
  // entries that are not four bytes, are refused.
  struct Saved {
    SettingURIDs ids;
    SettingWords words{};
  } saved{SettingURIDs(host.urid.mapFeature()), {}};
  // The state interface takes a plain C function, so the lambda captures nothing and reaches the
  // result through the handle.
  const auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t,
                        uint32_t) {
    auto* out = static_cast<Saved*>(handle);
    const auto* row = std::find(out->ids.keys.begin(), out->ids.keys.end(), key);
    if (size != 4 || row == out->ids.keys.end()) {
      return LV2_STATE_ERR_BAD_TYPE;
    }
    // The key's position is also the word's index: a key found at row 2 fills words[2]. Rows that
    // the plug-in does not store stay 0.
    std::memcpy(&out->words[static_cast<size_t>(row - out->ids.keys.begin())], value, 4);
    return LV2_STATE_SUCCESS;
  };
  host.state_interface()->save(host.handle(), store, &saved, 0, nullptr);
  const ::ViewSettings s = settings_table::from_words(saved.words);
  return {s.dB_min, s.dB_max, s.lin_freq, s.log_axis, s.peak_hold};
}

}  // namespace korvane::test

// The plug-in instance: passes its stereo input through unchanged, keeps the
// interface's view settings and, while the interface is on, streams
// every input frame to it through the notify port.
#pragma once

#include "common/MessageSizes.h"
#include "common/MessageURIDs.h"
#include "common/SettingsWire.h"
#include "common/ViewSettings.h"
#include "plugin/Interleave.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class Korvane {
 public:
  /// Interfaces counted open at most: a host opens one or two on an
  /// instance, and a lost UIOff can keep the stream going only until this
  /// many interfaces have closed after it.
  static constexpr uint32_t max_open_interfaces = 4;

  /// Host thread: reads the features; throws when the URID map is missing.
  Korvane(const LV2_Descriptor* descriptor, double sample_rate, const char* bundle_path,
          const LV2_Feature* const* features);
  Korvane(const Korvane&) = delete;
  Korvane& operator=(const Korvane&) = delete;
  Korvane(Korvane&&) = delete;
  Korvane& operator=(Korvane&&) = delete;

  /// Audio thread, between cycles: stores the buffer of port 0 to 5.
  void connect_port(uint32_t port, void* data);
  /// Audio thread: one cycle of n frames.
  void run(uint32_t n);
  /// Audio thread, inside run: appends the cycle's raw-audio event.
  void tx_rawaudio(uint64_t n, const float* left, const float* right);
  /// Any thread, also beside run: offers the view settings to the host.
  LV2_State_Status state_save(LV2_State_Store_Function store, LV2_State_Handle handle);
  /// Host thread, never beside run: takes back the view settings it finds.
  LV2_State_Status state_restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

 private:
  /// Audio thread, inside run: appends the view settings in plug-in form.
  void send_ui_state();
  /// Audio thread, inside run: applies one event of the control port.
  void recv_control(const LV2_Atom* body);
  /// Bytes still free in the notify buffer.
  uint64_t notify_room() const;
  /// Audio thread, inside run: the cycle's pass-through, whatever buffers
  /// the ports share.
  void pass_through(uint32_t n);

  const float* in_left = nullptr;
  const float* in_right = nullptr;
  float* out_left = nullptr;
  float* out_right = nullptr;
  const LV2_Atom_Sequence* control = nullptr;
  LV2_Atom_Sequence* notify = nullptr;
  LV2_URID_Map* map;  // the host's
  std::unique_ptr<MessageURIDs> urids;
  std::unique_ptr<SettingURIDs> setting_urids;
  LV2_Atom_Forge forge;
  LV2_Atom_Forge_Frame notify_frame;
  // Staging area of one raw-audio piece: frames interleaved left, right.
  alignas(64) float audio_buffer[2 * MessageSizes::max_frames_per_piece];
  // The processor's fastest interleave into audio_buffer, chosen at construction.
  korvane::InterleaveFunction interleave;
  double sample_rate;  // Hz
  // Interfaces open: UIOn counts one up, UIOff one down, never below 0 nor
  // above max_open_interfaces. Raw audio streams while it is above 0.
  uint32_t open_interfaces;
  bool ui_state_pending;

  /// The view settings as they stand now, each one loaded on its own.
  SettingWords settings_now() const;

  // The view settings are written by run (audio thread) and may be read at
  // the same moment by state_save on another thread. Each one is an atomic
  // of its own, holding its table row's word (a Float's bits, a Bool's 1 or
  // 0): a save sees only values the setting really held, and may mix values
  // from before and after one message, which the settings tolerate.
  std::array<std::atomic<uint32_t>, kSettingCount> settings;
  static_assert(std::atomic<uint32_t>::is_always_lock_free);
};

#include "plugin/Korvane.h"

#include "plugin/Interleave.h"

#include "common/AtomRead.h"

#include <lv2/core/lv2_util.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

// ---------------------------------------------------------------------------
// Construction (host thread)
// ---------------------------------------------------------------------------

Korvane::Korvane(const LV2_Descriptor* /*descriptor*/, double sample_rate, const char* /*bundle_path*/,
                 const LV2_Feature* const* features)
    : map(nullptr), urids(nullptr) {
  void* map_data = nullptr;
  void* log_data = nullptr;
  // The map comes first: when it is missing the query stops there, the log
  // is never looked up and the report goes to standard error.
  const char* missing = lv2_features_query(features, LV2_URID__map, &map_data, true, LV2_LOG__log, &log_data,
                                           false, static_cast<const char*>(nullptr));
  map = static_cast<LV2_URID_Map*>(map_data);

  LV2_Log_Logger logger;
  lv2_log_logger_init(&logger, map, static_cast<LV2_Log_Log*>(log_data));
  if (missing) {
    lv2_log_error(&logger, "Korvane::Korvane missing feature(s):<%s>\n", missing);
    throw std::runtime_error("Korvane: a required feature is missing");
  }

  this->sample_rate = sample_rate;
  open_interfaces = 0;
  ui_state_pending = false;
  const SettingWords fresh = settings_table::words_of(settings_table::defaults(sample_rate));
  for (size_t i = 0; i < kSettingCount; ++i) {
    settings[i].store(fresh[i], std::memory_order_relaxed);
  }

  try {
    urids = std::make_unique<MessageURIDs>(map);
    setting_urids = std::make_unique<SettingURIDs>(map);
  } catch (...) {
    lv2_log_error(&logger, "Korvane::Korvane URIDs allocation error.\n");
    throw;
  }
  lv2_atom_forge_init(&forge, map);
  interleave = korvane::best_interleave();
}

void Korvane::connect_port(uint32_t port, void* data) {
  switch (port) {
    case 0:
      control = static_cast<const LV2_Atom_Sequence*>(data);
      break;
    case 1:
      notify = static_cast<LV2_Atom_Sequence*>(data);
      break;
    case 2:
      in_left = static_cast<const float*>(data);
      break;
    case 3:
      in_right = static_cast<const float*>(data);
      break;
    case 4:
      out_left = static_cast<float*>(data);
      break;
    case 5:
      out_right = static_cast<float*>(data);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// The audio cycle (audio thread: no allocation, no lock, no system call)
// ---------------------------------------------------------------------------

void Korvane::run(uint32_t n) {
  // The host wrote the notify buffer's capacity into its atom size. Below
  // the sequence header nothing is written at all, so no event can appear.
  bool open = false;
  if (notify) {
    const uint32_t capacity = notify->atom.size;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(notify), capacity);
    if (capacity >= MessageSizes::sequence_header) {
      open = lv2_atom_forge_sequence_head(&forge, &notify_frame, 0) != 0;
    }
  } else {
    lv2_atom_forge_set_buffer(&forge, nullptr, 0);
  }

  // A reply that does not fit stays pending for the next cycle with room, so
  // the interface's request is never lost and never arrives in part.
  if (ui_state_pending && open && notify_room() >= MessageSizes::ui_state_event) {
    ui_state_pending = false;
    send_ui_state();
  }

  if (control) {
    korvane::for_each_event(control, [this](const LV2_Atom* body) { recv_control(body); });
  }

  if (open_interfaces > 0 && open && in_left && in_right) {
    tx_rawaudio(n, in_left, in_right);
  }

  pass_through(n);

  if (open) {
    lv2_atom_forge_pop(&forge, &notify_frame);
  }
}

void Korvane::pass_through(uint32_t n) {
  // The host may connect any input and any output to one buffer. Each output
  // gets its input as it was when the cycle began; an output buffer shared
  // by both outputs holds the right channel, the later port. A buffer that
  // is its own input and output is left untouched.
  const auto copy = [n](float* to, const float* from) {
    if (to != from) {
      std::memmove(to, from, sizeof(float) * n);
    }
  };
  const bool left = in_left && out_left;
  const bool right = in_right && out_right;
  if (left && right && out_left == out_right) {
    copy(out_right, in_right);
  } else if (left && right && out_left == in_right && out_right == in_left) {
    // Crossed: each input lies on the other channel's output.
    std::swap_ranges(out_left, out_left + n, out_right);
  } else {
    // Right first when the left output lies on the right input.
    const bool right_first = right && out_left == in_right;
    if (right && right_first) {
      copy(out_right, in_right);
    }
    if (left) {
      copy(out_left, in_left);
    }
    if (right && !right_first) {
      copy(out_right, in_right);
    }
  }
}

uint64_t Korvane::notify_room() const { return uint64_t{forge.size} - forge.offset; }

void Korvane::recv_control(const LV2_Atom* body) {
  // The event lies inside the sequence; the object must also hold its id
  // and otype before either is read.
  if (!korvane::is_object_type(forge, body->type) || body->size < sizeof(LV2_Atom_Object_Body)) {
    return;
  }
  const auto* object = reinterpret_cast<const LV2_Atom_Object*>(body);
  const LV2_URID otype = object->body.otype;
  if (otype == urids->UIOn) {
    open_interfaces = std::min(open_interfaces + 1, max_open_interfaces);
  } else if (otype == urids->UIOff) {
    open_interfaces -= open_interfaces > 0 ? 1 : 0;
  } else if (otype == urids->UISendState) {
    ui_state_pending = true;
  } else if (otype == urids->UIState) {
    settings_wire::read_settings(object, *setting_urids, [this](size_t i, uint32_t word) {
      settings[i].store(word, std::memory_order_relaxed);
    });
  }
}

void Korvane::send_ui_state() {
  lv2_atom_forge_frame_time(&forge, 0);
  LV2_Atom_Forge_Frame object;
  lv2_atom_forge_object(&forge, &object, 0, urids->UIState);
  settings_wire::forge_settings(&forge, *setting_urids, settings_now());
  lv2_atom_forge_key(&forge, urids->param_sampleRate);
  lv2_atom_forge_float(&forge, static_cast<float>(sample_rate));
  lv2_atom_forge_pop(&forge, &object);
}

void Korvane::tx_rawaudio(uint64_t n, const float* left, const float* right) {
  // Whole or nothing: a message that does not fit is left out this cycle.
  // The room check also bounds n, so the sizes below fit their 32 bits.
  if (notify_room() < MessageSizes::raw_audio_event(n)) {
    return;
  }
  // The event's fixed part, up to the first sample, written in one piece:
  // with every size known in advance the forge keeps no frame open for the
  // object and the vector, which halves the cost of short cycles.
  const auto samples = static_cast<uint32_t>(2 * sizeof(float) * n);
  struct {
    int64_t frames;
    LV2_Atom_Object object;
    LV2_Atom_Property_Body channels_key;
    int32_t channels;
    int32_t channels_pad;
    uint32_t data_key;
    uint32_t data_context;
    LV2_Atom_Vector vector;
  } head = {0,
            {{56 + samples, forge.Object}, {0, urids->RawAudio}},
            {urids->nChannels, 0, {sizeof(int32_t), forge.Int}},
            2,
            0,
            urids->audioData,
            0,
            {{8 + samples, forge.Vector}, {sizeof(float), urids->atom_Float}}};
  static_assert(sizeof head == 72);
  lv2_atom_forge_raw(&forge, &head, sizeof head);
  // A cycle longer than the staging buffer still goes out whole, in order,
  // in this one vector: each piece is staged and appended in turn.
  for (uint64_t done = 0; done < n;) {
    const auto frames =
        static_cast<uint32_t>(std::min<uint64_t>(n - done, MessageSizes::max_frames_per_piece));
    interleave(audio_buffer, left + done, right + done, frames);
    lv2_atom_forge_raw(&forge, audio_buffer, 2 * sizeof(float) * frames);
    done += frames;
  }
}

// ---------------------------------------------------------------------------
// Saved state
// ---------------------------------------------------------------------------

SettingWords Korvane::settings_now() const {
  SettingWords words{};
  for (size_t i = 0; i < kSettingCount; ++i) {
    words[i] = settings[i].load(std::memory_order_relaxed);
  }
  return words;
}

LV2_State_Status Korvane::state_save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  // A local copy: the host may keep the pointers until it returns, and the
  // settings may change under it.
  const SettingWords words = settings_now();
  settings_wire::save_settings(store, handle, *setting_urids, words);
  return LV2_STATE_SUCCESS;
}

LV2_State_Status Korvane::state_restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  // Each entry is taken only with exactly four bytes of the expected type;
  // anything else leaves its setting alone and the others are still read. A
  // state saved before a setting existed has no entry: it stays as it was.
  const size_t taken = settings_wire::restore_settings(
      retrieve, handle, *setting_urids,
      [this](size_t i, uint32_t word) { settings[i].store(word, std::memory_order_relaxed); });
  // The next cycle pushes the restored view to the interface unasked.
  if (taken > 0) {
    ui_state_pending = true;
  }
  return LV2_STATE_SUCCESS;
}

#include "app/AudioCycle.h"

#include "common/AtomRead.h"
#include "common/MessageSizes.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>

#include <cstring>

namespace korvane::app {

namespace {

// The notify port's room for a cycle of the most frames: the sequence, two
// replies with the view settings, and the raw audio in as many pieces as
// the plug-in cuts it into.
constexpr uint64_t notifyRoom() {
  const uint64_t pieces =
      (AudioCycle::kMaxFrames + MessageSizes::max_frames_per_piece - 1) / MessageSizes::max_frames_per_piece;
  return MessageSizes::sequence_header + 2 * MessageSizes::ui_state_event +
         pieces * MessageSizes::raw_audio_head + MessageSizes::raw_audio_frame * AudioCycle::kMaxFrames;
}

constexpr size_t words(uint64_t bytes) { return static_cast<size_t>((bytes + 7) / 8); }

}  // namespace

AudioCycle::AudioCycle(const LV2_Descriptor* plugin, LV2_Handle instance, LV2_URID_Map* map,
                       MessageRing& toPlugin, MessageRing& toView)
    : plugin(plugin),
      instance(instance),
      toPlugin(toPlugin),
      toView(toView),
      sequenceType(map->map(map->handle, LV2_ATOM__Sequence)),
      chunkType(map->map(map->handle, LV2_ATOM__Chunk)),
      notifyBytes(static_cast<uint32_t>(words(notifyRoom()) * 8)),
      control(std::make_unique<uint64_t[]>(words(kControlBytes))),
      notify(std::make_unique<uint64_t[]>(words(notifyRoom()))) {
  plugin->connect_port(instance, 0, control.get());
  plugin->connect_port(instance, 1, notify.get());
  auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(control.get());
  seq->atom.type = sequenceType;
  seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
}

void AudioCycle::run(uint32_t n, const float* inLeft, const float* inRight, float* outLeft, float* outRight) {
  if (n > kMaxFrames) {
    std::memset(outLeft, 0, sizeof(float) * n);
    std::memset(outRight, 0, sizeof(float) * n);
    return;
  }
  const uint64_t taken = fillControl();
  // The notify port's capacity, as the plug-in reads it before forging.
  auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(notify.get());
  seq->atom.type = chunkType;
  seq->atom.size = notifyBytes - sizeof(LV2_Atom);
  plugin->connect_port(instance, 2, const_cast<float*>(inLeft));
  plugin->connect_port(instance, 3, const_cast<float*>(inRight));
  plugin->connect_port(instance, 4, outLeft);
  plugin->connect_port(instance, 5, outRight);
  plugin->run(instance, n);
  // Counted once the plug-in has seen them: a state saved from now on holds them.
  if (taken > 0) {
    deliveredMessages.fetch_add(taken, std::memory_order_release);
  }
  forwardNotify();
}

uint64_t AudioCycle::fillControl() {
  auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(control.get());
  seq->atom.type = sequenceType;
  seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
  seq->body.unit = 0;
  seq->body.pad = 0;
  uint64_t taken = 0;
  for (;;) {
    const uint32_t size = toPlugin.peekSize();
    if (size == 0) {
      break;
    }
    // Each message is an atom; its event goes at the sequence's padded end.
    const uint32_t used = lv2_atom_pad_size(sizeof(LV2_Atom) + seq->atom.size);
    const uint64_t event = sizeof(int64_t) + uint64_t{size};
    if (used + event > kControlBytes) {
      break;  // the rest waits for the next cycle
    }
    auto* at = reinterpret_cast<uint8_t*>(control.get()) + used;
    auto* ev = reinterpret_cast<LV2_Atom_Event*>(at);
    ev->time.frames = 0;
    if (!toPlugin.pop(&ev->body, size)) {
      break;
    }
    seq->atom.size = static_cast<uint32_t>(used + event - sizeof(LV2_Atom));
    ++taken;
  }
  return taken;
}

void AudioCycle::forwardNotify() {
  const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(notify.get());
  // A plug-in that wrote nothing left the capacity and the chunk type.
  if (seq->atom.type != sequenceType || seq->atom.size > notifyBytes - sizeof(LV2_Atom)) {
    return;
  }
  korvane::for_each_event(seq, [this](const LV2_Atom* body) {
    if (!toView.push(body, static_cast<uint32_t>(sizeof(LV2_Atom) + body->size))) {
      droppedEvents.fetch_add(1, std::memory_order_relaxed);
    }
  });
}

}  // namespace korvane::app

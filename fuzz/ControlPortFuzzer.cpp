// Fuzz target: the plug-in's control port. The input is a run of cycles;
// each cycle's bytes become a control sequence whose outer size claims
// exactly what is allocated for it (the sizes inside may lie as they
// please), with a frame count and a notify capacity also taken from the
// input. After every cycle the notify buffer, the outputs and the saved
// settings must be exactly what the message rules give (PluginModel).
//
// One cycle in the input:
//   u8  flags   bit 0: control port not connected; bits 1 to 4: how the
//               audio ports share buffers (kSharings, modulo 15: 1 left in
//               place, 2 right in place, 3 both, 0 all apart)
//   u16 frames  bit 15 set: the low bits modulo 17000, else modulo 64
//   u16 room    bit 15 set: capacity 8 + low bits modulo 320; else the
//               capacity a reply and the raw audio need together, plus 8,
//               less the low bits modulo 512
//   u16 length  bytes of the sequence body that follow (cut to what is left)
//   ...         the sequence body: unit, pad, events
#include "ByteReader.h"
#include "FuzzUridMap.h"
#include "PluginRig.h"

#include "common/MessageSizes.h"

#include <algorithm>
#include <cstring>
#include <memory>

using korvane::fuzz::ByteReader;
using korvane::fuzz::CycleSetup;
using korvane::fuzz::FuzzUridMap;
using korvane::fuzz::PluginRig;

namespace {

constexpr int kMaxCycles = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzUridMap map;
  PluginRig rig(map);  // a fresh instance per input: each input stands alone
  ByteReader in(data, size);
  for (int c = 0; c < kMaxCycles && in.more(); ++c) {
    const uint8_t flags = in.u8();
    const uint16_t frames = in.u16();
    const uint16_t room = in.u16();
    const size_t length = std::min<size_t>(in.u16(), in.left());

    CycleSetup setup;
    setup.frames = (frames & 0x8000) ? (frames & 0x7fffu) % 17000u : frames % 64u;
    const uint64_t full = MessageSizes::sequence_header + MessageSizes::ui_state_event +
                          MessageSizes::raw_audio_event(setup.frames);
    if (room & 0x8000) {
      setup.capacity = 8 + (room & 0x7fffu) % 320u;
    } else {
      const int64_t capacity = static_cast<int64_t>(full) + 8 - room % 512;
      setup.capacity = static_cast<uint32_t>(std::max<int64_t>(8, capacity));
    }
    std::memcpy(setup.buffers, korvane::fuzz::kSharings[((flags >> 1) & 0xfu) % 15u], sizeof setup.buffers);

    const uint32_t body = static_cast<uint32_t>(length);
    std::unique_ptr<uint8_t[]> control(new uint8_t[8 + length]);
    std::memcpy(control.get(), &body, 4);
    std::memcpy(control.get() + 4, &rig.types.Sequence, 4);
    if (length > 0) {
      std::memcpy(control.get() + 8, in.span(length), length);
    }
    setup.control = (flags & 1) ? nullptr : control.get();
    rig.cycle(setup);
  }
  return 0;
}

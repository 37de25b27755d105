// The audio cycle's cost beside a bare pass-through: a baseline that only
// copies the two input blocks to the two outputs, and run with the
// interface off (pass-through and an empty notify sequence) and on (plus
// one raw-audio message: an interleave and a copy into the notify buffer).
#include "plugin/Korvane.h"

#include "common/MessageURIDs.h"

#include <benchmark/benchmark.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// Host calls this entry point directly instead of loading a module, so the plugin has to be linked
// into the benchmark.
extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

// A host's URID map, enough for instantiation.
class Map {
 public:
  // The handle is this object's own address, which the captureless lambda casts back to reach
  // map(). A copied or moved Map would still carry the old address, so it has to stay where it was
  // built.
  Map()
      : feature{this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Map*>(h)->map(uri); }} {
  }
  // Ids start at 1 because LV2 reserves 0 for no URID. The candidate id is computed before the
  // insertion, and emplace ignores it for a known URI: the first URI gets 1, the second 2, and the
  // first asked again still 1.
  LV2_URID map(const char* uri) {
    return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
  }
  LV2_URID_Map feature;

 private:
  std::unordered_map<std::string, LV2_URID> ids;
};

constexpr uint32_t notify_capacity = 1 << 17;

// One instance with its ports, the way a host drives it every cycle.
class Host {
 public:
  Host(uint32_t frames, bool interface_on)
      : left(frames),
        right(frames),
        out_left(frames),
        out_right(frames),
        control(64),
        notify(notify_capacity / 8) {
    // A ramp repeating every 97 frames, from 0 to just under 0.5, with the right channel its
    // negative.
    for (uint32_t i = 0; i < frames; ++i) {
      left[i] = 0.5f * static_cast<float>(i % 97) / 97.0f;
      right[i] = -left[i];
    }
    // The feature list may go when the constructor returns; the map it points to is a member and
    // outlives the instance.
    const LV2_Feature map_feature = {LV2_URID__map, &map.feature};
    const LV2_Feature* features[] = {&map_feature, nullptr};
    d = lv2_descriptor(0);
    instance = d->instantiate(d, 48000.0, "", features);
    // The plugin is given bare addresses once, so none of these vectors may be resized afterwards.
    d->connect_port(instance, 0, control.data());
    d->connect_port(instance, 1, notify.data());
    d->connect_port(instance, 2, left.data());
    d->connect_port(instance, 3, right.data());
    d->connect_port(instance, 4, out_left.data());
    d->connect_port(instance, 5, out_right.data());
    // Mapped before the first cycle, because cycle() and empty_control() write these ids into the
    // atom headers.
    sequence_type = map.map(LV2_ATOM__Sequence);
    chunk_type = map.map(LV2_ATOM__Chunk);
    if (interface_on) {
      // One cycle carrying UI on; afterwards every cycle streams.
      LV2_Atom_Forge forge;
      lv2_atom_forge_init(&forge, &map.feature);
      lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(control.data()), control.size() * 8);
      LV2_Atom_Forge_Frame frame;
      lv2_atom_forge_sequence_head(&forge, &frame, 0);
      lv2_atom_forge_frame_time(&forge, 0);
      LV2_Atom_Forge_Frame object;
      // The message is an object with no properties; its type alone says what it is.
      lv2_atom_forge_object(&forge, &object, 0, map.map(KORVANE__UIOn));
      lv2_atom_forge_pop(&forge, &object);
      cycle(frames);
    }
    // Needed in both cases: it turns a zeroed buffer into a valid sequence, and it removes the
    // UI-on message so that later cycles do not repeat it.
    empty_control();
  }
  // Runs before the members are destroyed, so the ports and the map still exist during cleanup.
  ~Host() { d->cleanup(instance); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  void cycle(uint32_t frames) {
    // By LV2 convention the host states an output atom port's capacity in its header before each
    // run. The plugin may overwrite that header, so it is written anew every cycle.
    auto* header = reinterpret_cast<LV2_Atom*>(notify.data());
    header->size = notify_capacity;
    header->type = chunk_type;
    d->run(instance, frames);
  }

  std::vector<float> left, right, out_left, out_right;

 private:
  void empty_control() {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(control.data());
    // The size leaves out the atom header, so a size of the body alone means no events.
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    seq->atom.type = sequence_type;
    seq->body.unit = 0;
    seq->body.pad = 0;
  }

  Map map;
  // 64-bit elements give the 8-byte alignment that atoms require.
  std::vector<uint64_t> control;
  std::vector<uint64_t> notify;
  const LV2_Descriptor* d = nullptr;
  LV2_Handle instance = nullptr;
  LV2_URID sequence_type = 0;
  LV2_URID chunk_type = 0;
};

void BM_Baseline_TwoCopies(benchmark::State& state) {
  const auto frames = static_cast<uint32_t>(state.range(0));
  std::vector<float> left(frames, 0.25f), right(frames, -0.25f), out_left(frames), out_right(frames);
  for (auto _ : state) {
    std::memcpy(out_left.data(), left.data(), sizeof(float) * frames);
    std::memcpy(out_right.data(), right.data(), sizeof(float) * frames);
    benchmark::DoNotOptimize(out_left.data());
    benchmark::DoNotOptimize(out_right.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

void run_cycles(benchmark::State& state, bool interface_on) {
  const auto frames = static_cast<uint32_t>(state.range(0));
  // Built outside the loop, so instantiation and the cycle that turns the interface on are not
  // timed.
  Host host(frames, interface_on);
  for (auto _ : state) {
    host.cycle(frames);
    benchmark::DoNotOptimize(host.out_left.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

void BM_Run_InterfaceOff(benchmark::State& state) { run_cycles(state, false); }
void BM_Run_InterfaceOn(benchmark::State& state) { run_cycles(state, true); }

BENCHMARK(BM_Baseline_TwoCopies)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_Run_InterfaceOff)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_Run_InterfaceOn)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);

}  // namespace

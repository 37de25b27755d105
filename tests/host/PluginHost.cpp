/*
 * Loads the plug-in's shared library and drives it as an LV2 host would, one run call per audio
 * cycle. Control messages are copied into a locked queue by queueControl; run packs them into the
 * control port's sequence, lets the plug-in process the audio, and returns copies of the events
 * found on the notify port.
 */
#include "host/PluginHost.h"

#include "common/AtomRead.h"
#include "common/KorvaneURI.h"

#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace korvane::test {

namespace {

constexpr size_t controlBytes = 65536;
constexpr size_t notifyBytes = 262144;

}  // namespace

PluginHost::PluginHost(UridMap& map, LogCapture& log, double sampleRate)
    : rate(sampleRate),
      atomSequence(map.map(LV2_ATOM__Sequence)),
      atomChunk(map.map(LV2_ATOM__Chunk)),
      control(controlBytes / 8),
      notify(notifyBytes / 8),
      inLeft(maxFrames),
      inRight(maxFrames),
      outLeft(maxFrames),
      outRight(maxFrames) {
  const std::string path = std::string(KORVANE_BUNDLE_DIR) + "/korvane_dsp.so";
  library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    throw std::runtime_error("PluginHost: cannot load " + path + ": " + dlerror());
  }
  // Index 0 is the only descriptor asked for, so the plug-in must be the first one the library
  // offers.
  auto descriptorFunction = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
  plugin = descriptorFunction ? descriptorFunction(0) : nullptr;
  if (!plugin || std::strcmp(plugin->URI, KORVANE_URI) != 0) {
    dlclose(library);
    throw std::runtime_error("PluginHost: " + path + " offers no Korvane plug-in");
  }
  const std::string bundle = std::string(KORVANE_BUNDLE_DIR) + "/";
  LV2_Feature mapFeature{LV2_URID__map, map.mapFeature()};
  LV2_Feature unmapFeature{LV2_URID__unmap, map.unmapFeature()};
  LV2_Feature logFeature{LV2_LOG__log, log.feature()};
  const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &logFeature, nullptr};
  handle = plugin->instantiate(plugin, rate, bundle.c_str(), features);
  if (!handle) {
    dlclose(library);
    throw std::runtime_error("PluginHost: instantiate failed");
  }
  // The plug-in keeps these raw pointers between runs, so the vectors must not be reallocated
  // while it is alive.
  plugin->connect_port(handle, 0, control.data());
  plugin->connect_port(handle, 1, notify.data());
  plugin->connect_port(handle, 2, inLeft.data());
  plugin->connect_port(handle, 3, inRight.data());
  plugin->connect_port(handle, 4, outLeft.data());
  plugin->connect_port(handle, 5, outRight.data());
  if (plugin->activate) {
    plugin->activate(handle);
  }
}

PluginHost::~PluginHost() {
  // The activate and deactivate callbacks are optional in LV2. The library is closed last because
  // cleanup is code inside it.
  if (plugin->deactivate) {
    plugin->deactivate(handle);
  }
  plugin->cleanup(handle);
  dlclose(library);
}

void PluginHost::queueControl(const void* atom, uint32_t size) {
  // Whole 64-bit words keep the atom 8-byte aligned; 20 bytes take 3 words, with the last 4 bytes
  // zero.
  std::vector<uint64_t> copy((size + 7) / 8, 0);
  std::memcpy(copy.data(), atom, size);
  std::lock_guard<std::mutex> guard(queueLock);
  queued.push_back(std::move(copy));
}

std::vector<std::vector<uint8_t>> PluginHost::run(uint32_t n, const float* left, const float* right) {
  // Longer blocks are cut to the size of the port buffers; left and right must each hold n
  // samples.
  n = std::min(n, maxFrames);
  std::copy(left, left + n, inLeft.begin());
  std::copy(right, right + n, inRight.begin());

  // The control port: this cycle's events, as many as fit; the rest wait.
  {
    std::lock_guard<std::mutex> guard(queueLock);
    // Swapping keeps the lock short, so a thread that queues a message does not wait for the
    // plug-in to run.
    taken.swap(queued);
    queued.clear();
  }
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(control.data());
  sequence->atom.type = atomSequence;
  // An atom's size leaves out its own 8-byte header, so an empty sequence counts only its body,
  // while used starts at the full 16 bytes.
  sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
  sequence->body.unit = 0;
  sequence->body.pad = 0;
  size_t used = sizeof(LV2_Atom_Sequence);
  size_t next = 0;
  for (; next < taken.size(); ++next) {
    const auto* atom = reinterpret_cast<const LV2_Atom*>(taken[next].data());
    // The copy stops at the end of the queued buffer, even when the atom's size field claims more.
    const size_t atomBytes = std::min(sizeof(LV2_Atom) + atom->size, taken[next].size() * 8);
    // An event is its 8-byte time stamp followed by the whole atom.
    const size_t eventBytes = lv2_atom_pad_size(static_cast<uint32_t>(sizeof(int64_t) + atomBytes));
    if (used + eventBytes > controlBytes) {
      break;
    }
    auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(control.data()) + used);
    event->time.frames = 0;
    std::memcpy(&event->body, atom, atomBytes);
    used += eventBytes;
    sequence->atom.size += static_cast<uint32_t>(eventBytes);
  }
  if (next < taken.size()) {
    std::lock_guard<std::mutex> guard(queueLock);
    // The leftovers go in front of anything queued meanwhile, which keeps the messages in order.
    queued.insert(queued.begin(), taken.begin() + static_cast<std::ptrdiff_t>(next), taken.end());
  }
  taken.clear();

  // The notify port: its capacity in the size field, as LV2 hosts do.
  auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notify.data());
  out->atom.type = atomChunk;
  // The plug-in may fill everything after the atom header: 262144 - 8 = 262136 bytes.
  out->atom.size = static_cast<uint32_t>(notifyBytes - sizeof(LV2_Atom));

  plugin->run(handle, n);

  std::vector<std::vector<uint8_t>> events;
  // The type is still Chunk if the plug-in wrote no sequence, and a size beyond the buffer cannot
  // be walked; both give no events.
  if (out->atom.type != atomSequence || out->atom.size > notifyBytes - sizeof(LV2_Atom)) {
    return events;
  }
  for_each_event(out, [&](const LV2_Atom* body) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(body);
    // Copied out, header included, because the next run reuses the notify buffer.
    events.emplace_back(bytes, bytes + sizeof(LV2_Atom) + body->size);
  });
  return events;
}

}  // namespace korvane::test

/*
 * Runs the plug-in in cycles and carries its events to the interface, while the interface's writes
 * go back to the plug-in through onWrite. Cycles come from runFrames on the calling thread or from
 * loop on the audio thread, and cycleLock lets one run at a time. Events gather in burst and leave
 * through handOver, and the frames sent are digested along the way. stateLock guards pausing and
 * stopping, settingsLock the settings seen; where the first is nested with cycleLock, stateLock is
 * taken first.
 */
#include "Rig.h"

#include "FrameTap.h"
#include "host/TwoTone.h"

#include "common/AtomRead.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace korvane::test {

namespace {

// The first four bytes of a property's value, as the vocabulary reads them.
uint32_t word(const LV2_Atom* value) {
  // value + 1 skips the atom header and so points at the body.
  uint32_t bits = 0;
  std::memcpy(&bits, value + 1, sizeof bits);
  return bits;
}

}  // namespace

Rig::Rig(UIHost& ui, PluginHost& plugin, Options options)
    : ui(ui),
      plugin(plugin),
      urids(ui.urids()),
      objectType(ui.messages().forgeIds().Object),
      options(std::move(options)),
      left(PluginHost::maxFrames),
      right(PluginHost::maxFrames),
      digest(FrameDigest::start) {
  // this-> is needed: the plain name is the parameter, already moved from. The list must not be
  // empty because nextBlock indexes it and takes a remainder by its size.
  if (this->options.blockSizes.empty()) {
    this->options.blockSizes = {256};
  }
  auto tone = std::make_shared<TwoTone>(plugin.sampleRate(), 1000.0, 5000.0, 0.1f);
  signal = [tone](float* l, float* r, uint32_t n) { tone->fill(l, r, n); };
  ui.onWrite([this](const WrittenMessage& message) { onWrite(message); });
}

Rig::~Rig() {
  // The thread has to end before the members it uses go away, and the callback is removed because
  // it captures this.
  stop();
  ui.onWrite(nullptr);
}

void Rig::setSignal(Signal replacement) {
  // Waits for a running cycle to finish, so a block is never filled by two signals.
  std::lock_guard<std::mutex> guard(cycleLock);
  signal = std::move(replacement);
}

void Rig::setSettingsCheck(SettingsCheck replacement) {
  std::lock_guard<std::mutex> guard(settingsLock);
  check = std::move(replacement);
}

// ---------------------------------------------------------------------------
// The interface's writes (interface or host thread)
// ---------------------------------------------------------------------------

void Rig::onWrite(const WrittenMessage& message) {
  if (message.port != 0) {
    return;
  }
  // Every port 0 message is queued for the plug-in before it is examined; the returns below only
  // skip the recording of settings.
  plugin.queueControl(message.bytes.data(), static_cast<uint32_t>(message.bytes.size()));
  if (message.bytes.size() < sizeof(LV2_Atom_Object)) {
    return;
  }
  const auto* object = reinterpret_cast<const LV2_Atom_Object*>(message.bytes.data());
  if (object->atom.type != objectType || object->body.otype != urids.UIState ||
      sizeof(LV2_Atom) + object->atom.size > message.bytes.size()) {
    return;
  }
  const LV2_Atom* min = nullptr;
  const LV2_Atom* max = nullptr;
  const LV2_Atom* linear = nullptr;
  const LV2_Atom* log = nullptr;
  korvane::object_get(
      object,
      {{urids.ui_dB_min, &min}, {urids.ui_dB_max, &max}, {urids.ui_linFreq, &linear}, {urids.ui_log, &log}});
  SettingsBits bits;
  // A property missing from the message is recorded as 0.
  bits.dB_min = min ? word(min) : 0;
  bits.dB_max = max ? word(max) : 0;
  bits.lin_freq = linear ? word(linear) : 0;
  bits.log = log ? word(log) : 0;
  std::lock_guard<std::mutex> guard(settingsLock);
  last = bits;
  ++settingsCount;
  // The check runs with settingsLock held, so it must not call lastSettings, firstRefused or
  // setSettingsCheck, which would deadlock. Only the first refused value is kept, while all
  // refusals are counted.
  if (check && !check(bits)) {
    if (!refused) {
      refused = bits;
    }
    ++refusedCount;
  }
}

std::optional<SettingsBits> Rig::lastSettings() {
  std::lock_guard<std::mutex> guard(settingsLock);
  return last;
}

std::optional<SettingsBits> Rig::firstRefused() {
  std::lock_guard<std::mutex> guard(settingsLock);
  return refused;
}

// ---------------------------------------------------------------------------
// Cycles
// ---------------------------------------------------------------------------

uint32_t Rig::nextBlock(uint64_t framesLeft) {
  // Sizes are taken in rotation, held to 1 up to maxFrames, then cut to what remains: sizes 64 and
  // 512 with 100 frames to run give 64 and 36. The minimum of 1 keeps the callers' loops moving.
  const uint32_t n = std::clamp<uint32_t>(options.blockSizes[blockIndex], 1, PluginHost::maxFrames);
  blockIndex = (blockIndex + 1) % options.blockSizes.size();
  return static_cast<uint32_t>(std::min<uint64_t>(n, framesLeft));
}

// The caller must hold cycleLock, which covers the buffers, the signal and the burst.
void Rig::cycle(uint32_t n) {
  signal(left.data(), right.data(), n);
  std::vector<std::vector<uint8_t>> events = plugin.run(n, left.data(), right.data());
  frames += n;
  for (std::vector<uint8_t>& event : events) {
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(event.data());
    if (event.size() >= sizeof(LV2_Atom_Object) && object->atom.type == objectType &&
        object->body.otype == urids.RawAudio) {
      const LV2_Atom* data = nullptr;
      const LV2_Atom* channels = nullptr;
      korvane::object_get(object, {{urids.audioData, &data}, {urids.nChannels, &channels}});
      if (data && data->type == urids.atom_Vector && data->size >= sizeof(LV2_Atom_Vector_Body)) {
        // A stereo frame is two floats, 8 bytes, after the 8-byte vector header: a size of 2056
        // gives 256 frames.
        const uint64_t count = (data->size - sizeof(LV2_Atom_Vector_Body)) / 8;
        const auto* samples = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data + 1) +
                                                             sizeof(LV2_Atom_Vector_Body));
        digest.store(FrameDigest::addInterleaved(digest.load(), samples, count));
        raw += count;
      }
    }
    // Moved only now, since object, data and samples point into the event's bytes. Events of other
    // types are passed on too.
    burst.push_back(std::move(event));
  }
  // Counts cycles, not events: with burstCycles at 4 the interface gets four cycles' events
  // together, and a value of 0 or 1 hands over after each cycle.
  if (++burstFill >= options.burstCycles) {
    handOver();
  }
}

void Rig::handOver() {
  for (const std::vector<uint8_t>& event : burst) {
    ui.portEvent(event);
  }
  burst.clear();
  burstFill = 0;
}

void Rig::runFrames(uint64_t count) {
  {
    std::lock_guard<std::mutex> guard(cycleLock);
    for (uint64_t done = 0; done < count;) {
      const uint32_t n = nextBlock(count - done);
      cycle(n);
      done += n;
      // Holds back further cycles until the interface has worked its queue down below maxBacklog.
      while (ui.pendingEvents() >= options.maxBacklog) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    // Sends a last burst that is not yet full; without it drain would return with those events
    // still held here.
    handOver();
  }
  ui.drain();
}

// ---------------------------------------------------------------------------
// The audio thread
// ---------------------------------------------------------------------------

void Rig::start(uint64_t limit) {
  // The exchange lets one caller through; a start while the thread is running does nothing.
  if (active.exchange(true)) {
    return;
  }
  // A thread that reached its limit is finished but still joinable, and assigning over a joinable
  // std::thread ends the program.
  if (audio.joinable()) {
    audio.join();
  }
  stopRequested = false;
  audio = std::thread([this, limit] { loop(limit); });
}

void Rig::loop(uint64_t limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point begin = Clock::now();
  const uint64_t first = frames.load();
  uint64_t done = 0;
  while (!stopRequested && done < limit) {
    {
      std::unique_lock<std::mutex> guard(stateLock);
      if (pauseRequested) {
        {
          std::lock_guard<std::mutex> cycles(cycleLock);
          // The partial burst goes out before parked is set, so once pause returns no event is
          // left waiting here.
          handOver();
        }
        parked = true;
        stateChanged.notify_all();
        // The wait releases stateLock, which lets resume or stop get in. The loop then starts over
        // and tests stopRequested again.
        stateChanged.wait(guard, [this] { return !pauseRequested || stopRequested; });
        parked = false;
        continue;
      }
    }
    // A host's ring that is full makes its audio side wait, not drop.
    if (ui.pendingEvents() >= options.maxBacklog) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    uint32_t n = 0;
    {
      std::lock_guard<std::mutex> guard(cycleLock);
      n = nextBlock(limit - done);
      cycle(n);
    }
    done += n;
    if (options.pace > 0.0) {
      // Time due since the start for the frames run so far: 48000 frames at 48000 Hz and pace 2
      // are due after half a second. A pace of 0 skips the sleep, leaving the backlog as the only
      // brake.
      const std::chrono::duration<double> due(static_cast<double>(frames.load() - first) /
                                              (plugin.sampleRate() * options.pace));
      std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(due));
    }
  }
  {
    std::lock_guard<std::mutex> guard(cycleLock);
    handOver();
  }
  // Taken after cycleLock is released. Changing active under stateLock keeps a waiting pause from
  // missing the notification.
  std::lock_guard<std::mutex> guard(stateLock);
  active = false;
  parked = false;
  stateChanged.notify_all();
}

void Rig::join() {
  if (audio.joinable()) {
    audio.join();
  }
}

void Rig::pause() {
  std::unique_lock<std::mutex> guard(stateLock);
  pauseRequested = true;
  stateChanged.notify_all();
  // Also returns when no thread is running, so pausing an idle rig does not block.
  stateChanged.wait(guard, [this] { return parked || !active; });
}

void Rig::resume() {
  std::lock_guard<std::mutex> guard(stateLock);
  pauseRequested = false;
  stateChanged.notify_all();
}

void Rig::stop() {
  {
    std::lock_guard<std::mutex> guard(stateLock);
    stopRequested = true;
    // Clearing the pause as well keeps a later start from parking at once. The lock ends before
    // join because loop needs it to finish.
    pauseRequested = false;
    stateChanged.notify_all();
  }
  join();
  active = false;
}

}  // namespace korvane::test

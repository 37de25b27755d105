/*
 * Each cycle fills the channel buffers from the signal, runs the plug-in on them and queues the
 * resulting notify events to the interface. Control messages travel the other way through a write
 * hook. Cycles on demand and from the audio thread share one path under cycleLock.
 */
#include "host/Session.h"

#include <chrono>

namespace korvane::test {

Session::Session(UIHost& ui, PluginHost& plugin)
    : ui(ui),
      plugin(plugin),
      signal(plugin.sampleRate(), 1000.0, 5000.0, 0.1f),
      left(PluginHost::maxFrames),
      right(PluginHost::maxFrames) {
  ui.onWrite([&plugin](const WrittenMessage& message) {
    if (message.port == 0) {
      plugin.queueControl(message.bytes.data(), static_cast<uint32_t>(message.bytes.size()));
    }
  });
}

Session::~Session() {
  stopStreaming();
  // The hook runs under the lock that onWrite takes, so after this returns no write can still
  // reach the plug-in.
  ui.onWrite(nullptr);
}

void Session::setSignal(double leftHz, double rightHz, float amplitude) {
  std::lock_guard<std::mutex> guard(cycleLock);
  // The new tone starts at phase zero.
  signal = TwoTone(plugin.sampleRate(), leftHz, rightHz, amplitude);
}

void Session::cycle(uint32_t n) { runCycle(n, false); }

void Session::cycles(int count, uint32_t n) {
  for (int i = 0; i < count; ++i) {
    runCycle(n, false);
  }
  ui.drain();
}

void Session::runCycle(uint32_t n, bool mayDrop) {
  std::lock_guard<std::mutex> guard(cycleLock);
  signal.fill(left.data(), right.data(), n);
  const auto events = plugin.run(n, left.data(), right.data());
  framesRun += n;
  for (const auto& event : events) {
    // Checked for each event, so one cycle can be delivered in part.
    if (mayDrop && ui.pendingEvents() >= maxPendingEvents) {
      ++droppedEvents;
      continue;
    }
    ui.portEvent(event);
  }
}

void Session::startStreaming(uint32_t n) {
  if (streaming.exchange(true)) {
    return;
  }
  audio = std::thread([this, n] {
    const auto period = std::chrono::duration<double>(n / plugin.sampleRate());
    const auto start = std::chrono::steady_clock::now();
    uint64_t count = 0;
    while (streaming.load()) {
      runCycle(n, true);
      ++count;
      // Deadlines count from the start, so lateness does not add up: 256 frames at 48000 Hz put
      // cycle 3 at 16 ms.
      std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                period * static_cast<double>(count)));
    }
  });
}

void Session::stopStreaming() {
  if (!streaming.exchange(false)) {
    return;
  }
  audio.join();
}

}  // namespace korvane::test

// The program's audio cycle is real-time code like the plug-in's: taking
// the interface's messages from their ring, running the plug-in and putting
// its events into the view's ring allocate nothing, take no lock and make
// no system call. Each cycle runs on a thread under a seccomp filter that
// traps every system call, with the process's allocation and lock
// functions counting; the messages are put in before the window opens.
#include "app/AudioCycle.h"
#include "app/MessageRing.h"

#include "rt/FilteredThread.h"
#include "support/MessageForge.h"
#include "support/UridMap.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <functional>
#include <vector>

using korvane::app::AudioCycle;
using korvane::app::MessageRing;
using korvane::rt::FilteredThread;
using korvane::rt::Findings;

namespace {

struct Rig {
  AudioCycle* cycle;
  uint32_t frames;
  std::vector<float> in, out;
  static void job(void* self) {
    auto* r = static_cast<Rig*>(self);
    r->cycle->run(r->frames, r->in.data(), r->in.data(), r->out.data(),
                  r->out.data() + AudioCycle::kMaxFrames);
  }
};

TEST(AudioCycleRealtime, EveryPathTakesNoSystemCallNoAllocationAndNoLock) {
  void* module = dlopen(KORVANE_BUNDLE_DIR "/korvane_dsp.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
  const LV2_Descriptor* descriptor = entry ? entry(0) : nullptr;
  ASSERT_NE(descriptor, nullptr);
  korvane::test::UridMap map;
  korvane::test::MessageForge forge(map);
  const LV2_Feature mapFeature{LV2_URID__map, map.mapFeature()};
  const LV2_Feature* features[] = {&mapFeature, nullptr};
  LV2_Handle handle = descriptor->instantiate(descriptor, 48000.0, KORVANE_BUNDLE_DIR "/", features);
  ASSERT_NE(handle, nullptr);
  {
    MessageRing toPlugin(256 * 1024);
    MessageRing toView(64 * 1024);  // small: the dropping path is taken too
    AudioCycle cycle(descriptor, handle, map.mapFeature(), toPlugin, toView);
    Rig rig{&cycle, 256, std::vector<float>(AudioCycle::kMaxFrames + 1, 0.1f),
            std::vector<float>(2 * AudioCycle::kMaxFrames + 2)};
    const auto push = [&toPlugin](const std::vector<uint8_t>& m) {
      return toPlugin.push(m.data(), static_cast<uint32_t>(m.size()));
    };
    struct Path {
      const char* name;
      std::function<void()> before;  // on the test's thread
      uint32_t frames;
    };
    const Path paths[] = {
        {"idle", [] {}, 256},
        {"a request and UI on",
         [&] { push(forge.bare(forge.urids().UISendState)) && push(forge.bare(forge.urids().UIOn)); }, 256},
        {"the reply and raw audio", [] {}, 256},
        {"the view's settings",
         [&] {
           push(forge.uiState({-90.0f, -10.0f, 5000.0f, 1, std::nullopt}));
         },
         512},
        {"more messages than the control port holds",
         [&] {
           const auto m = forge.uiState({-90.0f, -10.0f, 5000.0f, 1, std::nullopt});
           while (toPlugin.push(m.data(), static_cast<uint32_t>(m.size()))) {
           }
         },
         64},
        {"the view's ring full", [] {}, AudioCycle::kMaxFrames},
        {"a cycle too long", [] {}, AudioCycle::kMaxFrames + 1},
    };
    FilteredThread thread;
    for (const Path& p : paths) {
      SCOPED_TRACE(p.name);
      p.before();
      rig.frames = p.frames;
      const Findings f = thread.run(&Rig::job, &rig);
      EXPECT_EQ(f.system_calls, 0) << "first: " << f.first_system_call;
      EXPECT_EQ(f.calls.allocations, 0);
      EXPECT_EQ(f.calls.locks, 0);
    }
    EXPECT_GT(cycle.dropped(), 0u) << "the full ring was reached";
  }
  descriptor->cleanup(handle);
  dlclose(module);
}

}  // namespace

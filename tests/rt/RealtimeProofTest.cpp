// The audio cycle is real-time code: it allocates nothing, takes no lock
// and makes no system call. Here every cycle runs on a thread of its own
// under a seccomp filter that traps each system call, with the allocation
// and lock functions of the whole process counting (the plug-in module is
// loaded as a host loads it, from the bundle, and resolved in full at
// load). Everything a cycle needs is prepared on the test's thread before
// the cycle's window opens: the window holds the cycle and nothing else.
#include "FilteredThread.h"

#include "support/ControlSequence.h"
#include "support/UridMap.h"

#include "common/MessageSizes.h"
#include "common/MessageURIDs.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvane::rt::FilteredThread;
using korvane::rt::Findings;

// ---------------------------------------------------------------------------
// The check itself: each kind of call it must catch, and a job that makes none
// ---------------------------------------------------------------------------

void* volatile kept;  // keeps the compiler from dropping an allocation
std::mutex probe_mutex;
sem_t probe_semaphore;
void (*module_lock)() = nullptr;  // from LockingModule.cpp, bound at load

enum class Expect { kNo, kYes, kEither };

struct Probe {
  const char* name;
  void (*job)(void*);
  Expect system_call;  // the C library's allocator may or may not call the system
  bool allocation, lock;
  long number;  // the system call expected first, when one is
};

const Probe kProbes[] = {
    {"nothing", [](void*) {}, Expect::kNo, false, false, -1},
    {"a system call", [](void*) { syscall(SYS_getppid); }, Expect::kYes, false, false, SYS_getppid},
    {"malloc and free",
     [](void*) {
       kept = std::malloc(64);
       std::free(kept);
     },
     Expect::kEither, true, false, -1},
    {"operator new and delete",
     [](void*) {
       kept = new int[16];
       delete[] static_cast<int*>(kept);
     },
     Expect::kEither, true, false, -1},
    {"an allocation inside the C library",
     [](void*) {
       kept = strdup("korvane");
       std::free(kept);
     },
     Expect::kEither, true, false, -1},
    {"a mutex", [](void*) { const std::lock_guard<std::mutex> hold(probe_mutex); }, Expect::kNo, false, true,
     -1},
    {"a semaphore",
     [](void*) {
       sem_wait(&probe_semaphore);
       sem_post(&probe_semaphore);
     },
     Expect::kNo, false, true, -1},
    {"a lock inside a module loaded at run time", [](void*) { module_lock(); }, Expect::kNo, false, true, -1},
};

TEST(RealtimeProof, TheCheckCatchesEveryKindOfCallAndNoOther) {
  ASSERT_EQ(sem_init(&probe_semaphore, 0, 1), 0);
  void* module = dlopen(KORVANE_LOCKING_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  module_lock = reinterpret_cast<void (*)()>(dlsym(module, "korvane_probe_lock"));
  ASSERT_NE(module_lock, nullptr);
  FilteredThread thread;
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(p.name);
    const Findings f = thread.run(p.job, nullptr);
    if (p.system_call != Expect::kEither) {
      EXPECT_EQ(f.system_calls > 0, p.system_call == Expect::kYes) << f.system_calls << " system calls";
    }
    if (p.system_call == Expect::kYes) {
      EXPECT_EQ(f.first_system_call, p.number);
    }
    EXPECT_EQ(f.calls.allocations > 0, p.allocation) << f.calls.allocations << " allocations";
    EXPECT_EQ(f.calls.locks > 0, p.lock) << f.calls.locks << " locks";
  }
  sem_destroy(&probe_semaphore);
  dlclose(module);
}

// ---------------------------------------------------------------------------
// The plug-in, loaded from the bundle with every symbol bound at load
// ---------------------------------------------------------------------------

constexpr uint32_t kMaxFrames = 40000;  // more than the plug-in stages at once
constexpr auto kNotifyBytes = static_cast<uint32_t>(
    MessageSizes::sequence_header + MessageSizes::ui_state_event + MessageSizes::raw_audio_event(kMaxFrames));

class Cycles {
 public:
  Cycles()
      : control(map),
        notify(kNotifyBytes / 8 + 1),
        in_left(kMaxFrames),
        in_right(kMaxFrames),
        out_left(kMaxFrames),
        out_right(kMaxFrames) {
    library = dlopen(KORVANE_BUNDLE_DIR "/korvane_dsp.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      throw std::runtime_error(dlerror());
    }
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    descriptor = entry ? entry(0) : nullptr;
    if (!descriptor) {
      throw std::runtime_error("no descriptor");
    }
    map_feature = {LV2_URID__map, map.mapFeature()};
    handle = descriptor->instantiate(descriptor, 48000.0, KORVANE_BUNDLE_DIR, features);
    if (!handle) {
      throw std::runtime_error("instantiate failed");
    }
    state = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    for (uint32_t i = 0; i < kMaxFrames; ++i) {
      in_left[i] = 0.25f * static_cast<float>(i % 97) / 97.0f;
      in_right[i] = -in_left[i];
    }
    sequence_type = map.map(LV2_ATOM__Sequence);
    connect(false, false, true);
  }
  ~Cycles() {
    descriptor->cleanup(handle);
    dlclose(library);
  }
  Cycles(const Cycles&) = delete;
  Cycles& operator=(const Cycles&) = delete;

  /// Connects the six ports: outputs on their inputs or apart, the
  /// control port or nothing.
  void connect(bool left_in_place, bool right_in_place, bool with_control) {
    descriptor->connect_port(handle, 0, with_control ? control.sequence() : nullptr);
    descriptor->connect_port(handle, 1, notify.data());
    share({0, 1, left_in_place ? 0 : 2, right_in_place ? 1 : 3});
  }

  /// Connects the audio ports in_left, in_right, out_left and out_right to
  /// buffers 0 to 3: ports with one number share a buffer.
  void share(std::array<int, 4> buffers) {
    float* const all[4] = {in_left.data(), in_right.data(), out_left.data(), out_right.data()};
    for (uint32_t port = 2; port < 6; ++port) {
      descriptor->connect_port(handle, port, all[buffers[port - 2]]);
    }
  }

  /// What a host does before each cycle: the notify capacity into its header.
  void prepare(uint32_t capacity) {
    auto* atom = reinterpret_cast<LV2_Atom*>(notify.data());
    atom->size = capacity;
    atom->type = 0;
    this->capacity = capacity;
  }

  /// Events in the notify sequence the last cycle wrote (-1: none written).
  int events() const {
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(notify.data());
    if (capacity < sizeof(LV2_Atom_Sequence) || seq->atom.type != sequence_type) {
      return -1;
    }
    int count = 0;
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) { ++count; }
    return count;
  }

  /// One cycle of frames, as the filtered thread's job.
  static void cycle(void* self) {
    auto* c = static_cast<Cycles*>(self);
    c->descriptor->run(c->handle, c->frames);
  }

  /// Many cycles of frames in a row, as one job.
  static void many_cycles(void* self) {
    auto* c = static_cast<Cycles*>(self);
    for (int i = 0; i < 200; ++i) {
      c->prepare(c->capacity);  // the host's part between two cycles: memory only
      c->descriptor->run(c->handle, c->frames);
    }
  }

  /// One save with local copies of the values (beside the cycles).
  static void save(void* self) {
    auto* c = static_cast<Cycles*>(self);
    c->state->save(
        c->handle,
        [](LV2_State_Handle, uint32_t, const void*, size_t, uint32_t, uint32_t) { return LV2_STATE_SUCCESS; },
        nullptr, LV2_STATE_IS_POD, nullptr);
  }

  /// A restore that finds one setting: the next cycle pushes the settings.
  void restore() {
    lower_key = map.map(KORVANE__ui_dB_min);
    float_type = map.map(LV2_ATOM__Float);
    const LV2_State_Retrieve_Function retrieve = [](LV2_State_Handle, uint32_t key, size_t* size,
                                                    uint32_t* type, uint32_t* flags) -> const void* {
      static const float lower = -72.0f;
      *size = sizeof lower;
      *type = float_type;
      *flags = LV2_STATE_IS_POD;
      return key == lower_key ? &lower : nullptr;
    };
    state->restore(handle, retrieve, nullptr, 0, nullptr);
  }

  korvane::test::UridMap map;
  korvane::test::ControlSequence control;
  uint32_t frames = 64;

 private:
  static inline uint32_t lower_key = 0;
  static inline uint32_t float_type = 0;
  void* library = nullptr;
  const LV2_Descriptor* descriptor = nullptr;
  LV2_Handle handle = nullptr;
  const LV2_State_Interface* state = nullptr;
  LV2_Feature map_feature{};
  const LV2_Feature* features[2] = {&map_feature, nullptr};
  std::vector<uint64_t> notify;  // 8-byte aligned
  uint32_t capacity = 0;
  uint32_t sequence_type = 0;
  std::vector<float> in_left, in_right, out_left, out_right;
};

// ---------------------------------------------------------------------------
// Every path of the cycle, in an order that reaches each one
// ---------------------------------------------------------------------------

struct Path {
  const char* name;
  void (*before)(Cycles&);  // on the test's thread, outside the window
  uint32_t frames;
  uint32_t capacity;
  int events;  // in the notify sequence afterwards; -1: no sequence at all
};

void nothing(Cycles&) {}

const Path kPaths[] = {
    {"idle", nothing, 64, kNotifyBytes, 0},
    {"a request arrives", [](Cycles& c) { c.control.send_state(); }, 64, kNotifyBytes, 0},
    {"the reply", nothing, 64, kNotifyBytes, 1},
    {"settings, foreign events and UI on",
     [](Cycles& c) {
       c.control.ui_state({-90.0f, -10.0f, 5000.0f, 1, std::nullopt});
       c.control.time_position();
       c.control.patch_get();
       c.control.int_event(7);
       c.control.ui_on();
     },
     256, kNotifyBytes, 1},
    {"streaming an empty cycle", nothing, 0, kNotifyBytes, 1},
    {"streaming a cycle longer than the staging buffer", nothing, kMaxFrames, kNotifyBytes, 1},
    {"a request while streaming", [](Cycles& c) { c.control.send_state(); }, 128, kNotifyBytes, 1},
    {"reply and raw audio together", nothing, 128, kNotifyBytes, 2},
    {"a reply waits in a notify buffer too small for it", [](Cycles& c) { c.control.send_state(); }, 64,
     16 + 100, 0},
    {"no room even for the header", nothing, 64, 8, -1},
    {"the waiting reply, then audio", nothing, 64, kNotifyBytes, 2},
    {"buffers in place", [](Cycles& c) { c.connect(true, true, true); }, 512, kNotifyBytes, 1},
    {"crossed buffers",
     [](Cycles& c) {
       c.share({0, 1, 1, 0});
     },
     512, kNotifyBytes, 1},
    {"the left output on the right input",
     [](Cycles& c) {
       c.share({0, 1, 1, 3});
     },
     512, kNotifyBytes, 1},
    {"both outputs on one buffer",
     [](Cycles& c) {
       c.share({0, 1, 2, 2});
     },
     512, kNotifyBytes, 1},
    {"control port not connected", [](Cycles& c) { c.connect(false, false, false); }, 512, kNotifyBytes, 1},
    {"the push after a restore",
     [](Cycles& c) {
       c.connect(false, false, true);
       c.restore();
     },
     64, kNotifyBytes, 2},
    {"UI off", [](Cycles& c) { c.control.ui_off(); }, 64, kNotifyBytes, 0},
};

TEST(RealtimeProof, EveryPathOfTheCycleMakesNoSystemCallAllocatesNothingAndTakesNoLock) {
  Cycles cycles;
  FilteredThread thread;
  for (const Path& p : kPaths) {
    SCOPED_TRACE(p.name);
    cycles.control.clear();
    p.before(cycles);
    cycles.frames = p.frames;
    cycles.prepare(p.capacity);
    const Findings f = thread.run(Cycles::cycle, &cycles);
    EXPECT_EQ(f.system_calls, 0) << "the first was number " << f.first_system_call;
    EXPECT_EQ(f.calls.allocations, 0);
    EXPECT_EQ(f.calls.locks, 0);
    // The path really was the one named.
    EXPECT_EQ(cycles.events(), p.events);
  }
}

TEST(RealtimeProof, CyclesBesideASaveOnAnotherThreadStayFreeOfCalls) {
  Cycles cycles;
  FilteredThread thread;
  // Each cycle stores new settings and streams while saves run beside it.
  cycles.control.ui_on();
  cycles.control.ui_state({-60.0f, -6.0f, 3000.0f, 0, std::nullopt});
  cycles.frames = 256;
  cycles.prepare(kNotifyBytes);
  const Findings f = thread.run(Cycles::many_cycles, &cycles, Cycles::save, &cycles);
  EXPECT_EQ(f.system_calls, 0) << "the first was number " << f.first_system_call;
  EXPECT_EQ(f.calls.allocations, 0);
  EXPECT_EQ(f.calls.locks, 0);
  EXPECT_EQ(cycles.events(), 1);
}

}  // namespace

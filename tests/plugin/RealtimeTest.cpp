// The audio cycle is real-time code: it allocates nothing, takes no lock
// and makes no system call. This executable interposes the allocation and
// lock functions for every library in the process (the module loaded by
// lilv included, support/CallWatch.h) and counts the calls the test's
// thread makes while cycles run, host's part included; a forked child then
// runs the same cycles under a seccomp filter that kills the process at
// its first system call other than exit.
#include "support/CallWatch.h"
#include "support/PluginHost.h"

#include "common/MessageURIDs.h"

#include <gtest/gtest.h>
#include <seccomp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

namespace korvane::test {
namespace {

// Counts the calls made by `work`.
template <typename F>
std::pair<int, int> count_calls(F&& work) {
  start_watching();
  work();
  const CallCounts counts = stop_watching();
  return {counts.allocations, counts.locks};
}

// Every path of the cycle: idle, replies, settings, streaming of short,
// empty and long cycles, and a notify buffer too small for what is due.
// Control sequences are forged before each cycle, outside the count.
// The buffers are sized once before (prepare), so that nothing between
// the cycles allocates either.
void prepare(PluginHost& host) { host.set_test_input(40000); }

template <typename Cycle>
void every_path(PluginHost& host, Cycle&& cycle) {
  const auto settings = UIStateFields{-90.0f, -10.0f, 5000.0f, 1, std::nullopt};
  cycle(64);
  host.control.send_state();
  cycle(64);
  cycle(64);
  host.control.ui_state(settings);
  host.control.time_position();
  host.control.ui_on();
  cycle(256);
  host.control.send_state();
  cycle(0);
  cycle(40000);
  host.set_notify_capacity(100);
  host.control.send_state();
  cycle(256);
  host.set_notify_capacity(PluginHost::default_notify_capacity);
  cycle(256);
  host.control.ui_off();
  cycle(256);
}

TEST(Realtime, CountingSeesCallsFromSharedLibrariesAndLocks) {
  LilvWorld* world = test_world();
  std::mutex mutex;
  const auto [allocated, locked] = count_calls([&] {
    lilv_node_free(lilv_new_uri(world, "urn:korvane:probe"));
    const std::lock_guard<std::mutex> guard(mutex);
  });
  EXPECT_GT(allocated, 0);
  EXPECT_GT(locked, 0);
}

TEST(Realtime, CyclesAllocateNothingAndTakeNoLock) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  prepare(host);
  int allocated = 0;
  int locked = 0;
  every_path(host, [&](uint32_t n) {
    const auto [a, l] = count_calls([&] { host.run(n); });
    allocated += a;
    locked += l;
  });
  EXPECT_EQ(allocated, 0);
  EXPECT_EQ(locked, 0);
}

TEST(Realtime, CyclesMakeNoSystemCall) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  prepare(host);
  // One warm-up pass so that lazy binding of the module's calls is done.
  every_path(host, [&](uint32_t n) { host.run(n); });
  host.control.clear();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter || seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(exit_group), 0) != 0 ||
        seccomp_load(filter) != 0) {
      _exit(2);
    }
    // From here on any system call but exit ends the child with SIGSYS.
    // Control sequences are forged between cycles, which makes no call.
    every_path(host, [&](uint32_t n) { host.run(n); });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status) << " (SIGSYS: a system call in a cycle)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace korvane::test

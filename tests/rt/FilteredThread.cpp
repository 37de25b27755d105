#include "FilteredThread.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>

namespace korvane::rt {

namespace {

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the filtered thread knows x86-64 and AArch64 only"
#endif

// Set on the filtered thread for the length of a job's window; the signal
// handler runs on that same thread, so it reads them without a lock.
thread_local bool in_window = false;
thread_local int trapped = 0;
thread_local long first_trapped = -1;

// SIGSYS from the filter: note the call and make it return -ENOSYS, as if
// the kernel did not know it. Outside a window (the thread's own exit) the
// call fails the same way without being counted.
void on_trap(int, siginfo_t* info, void* context) {
  if (in_window) {
    if (trapped++ == 0) {
      first_trapped = info->si_syscall;
    }
  }
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  uc->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
#else
  uc->uc_mcontext.regs[0] = static_cast<unsigned long long>(-ENOSYS);
#endif
}

// Every system call traps but the return from the trap's own handler and
// the two ways of ending; a call made through another ABI traps as well.
bool install_filter() {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog fprog = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // Without this flag only a privileged thread may load a filter; it also
  // stays with this thread alone.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return false;
  }
  return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog) == 0;
}

void install_handler() {
  struct sigaction action = {};
  action.sa_sigaction = on_trap;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSYS, &action, nullptr);
}

inline void pause_briefly() {
#if defined(__x86_64__)
  __builtin_ia32_pause();
#else
  asm volatile("yield");
#endif
}

}  // namespace

FilteredThread::FilteredThread() {
  install_handler();
  thread = std::thread([this] { loop(); });
  int s;
  while ((s = state.load(std::memory_order_acquire)) == kStarting) {
    std::this_thread::yield();
  }
  if (s == kRefused) {
    thread.join();
    throw std::runtime_error("the kernel refused the seccomp filter");
  }
}

FilteredThread::~FilteredThread() {
  state.store(kQuit, std::memory_order_release);
  thread.join();
}

void FilteredThread::loop() {
  // The C library gives a thread its allocation arena at its first
  // allocation, with system calls; a job that allocates is to be counted
  // as allocating, not to find the heap unusable.
  void* volatile warm = std::malloc(64);
  std::free(warm);
  if (!install_filter()) {
    state.store(kRefused, std::memory_order_release);
    return;
  }
  state.store(kIdle, std::memory_order_release);
  // From here on this thread makes no system call until it ends: it spins.
  for (;;) {
    int s;
    while ((s = state.load(std::memory_order_acquire)) != kJob && s != kQuit) {
      pause_briefly();
    }
    if (s == kQuit) {
      return;
    }
    trapped = 0;
    first_trapped = -1;
    test::start_watching();
    in_window = true;
    job(context);
    in_window = false;
    findings.calls = test::stop_watching();
    findings.system_calls = trapped;
    findings.first_system_call = first_trapped;
    state.store(kDone, std::memory_order_release);
  }
}

Findings FilteredThread::run(Job next, void* next_context, void (*beside)(void*), void* beside_context) {
  job = next;
  context = next_context;
  findings = {};
  state.store(kJob, std::memory_order_release);
  while (state.load(std::memory_order_acquire) != kDone) {
    if (beside) {
      beside(beside_context);
    } else {
      std::this_thread::yield();
    }
  }
  state.store(kIdle, std::memory_order_release);
  return findings;
}

}  // namespace korvane::rt

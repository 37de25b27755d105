/*
 * Spawns programs with posix_spawnp, reaps them and reports how they ended. The constructor fixes
 * the child's environment, descriptors, signal state and process group; afterwards running() looks
 * at the child without blocking and stores its wait status once it has ended. A stored status
 * means the id is already reaped and must not be signalled or waited for again, because the system
 * may reuse it. Waiting, stopping and destruction all ask running() first for that reason.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace korvane::test::e2e {

namespace {

// The map keeps one entry per name, so overrides replace inherited values. With DISPLAY=:0
// inherited, an empty optional drops the variable, while an empty string leaves "DISPLAY=".
std::vector<std::string> mergedEnvironment(const Environment& env) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) {
      merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  for (const auto& [name, value] : env) {
    if (value) {
      merged[name] = *value;
    } else {
      merged.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : merged) {
    out.push_back(name + "=" + value);
  }
  return out;
}

// The result borrows the strings' buffers, so they must stay alive and unchanged until the spawn;
// the closing null marks the end of the array.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) {
    out.push_back(s.data());
  }
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& env,
                           const std::string& logPath, int extraFd, int extraFdTarget)
    : id(-1), path(logPath) {
  if (argv.empty()) {
    throw std::invalid_argument("ChildProcess: no program");
  }
  std::vector<std::string> args = argv;
  std::vector<std::string> envStrings = mergedEnvironment(env);
  std::vector<char*> argp = pointers(args);
  std::vector<char*> envp = pointers(envStrings);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Appending keeps what an earlier process wrote to the same path. This must precede the dup2
  // below, which makes standard error share the open log.
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // dup2 onto itself would keep the descriptor's close-on-exec flag: go
  // through a copy.
  int passed = extraFd;
  if (extraFd >= 0 && extraFd == extraFdTarget) {
    // Asking for a number above the target keeps the copy distinct from it: with both at 3, the
    // copy is 4 or higher.
    passed = fcntl(extraFd, F_DUPFD_CLOEXEC, extraFdTarget + 1);
  }
  if (passed >= 0) {
    posix_spawn_file_actions_adddup2(&actions, passed, extraFdTarget);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that a terminal's Ctrl+C on the test run does
  // not reach it behind the harness's back; default signal handling and an
  // empty mask whatever the test process blocks.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int rc = posix_spawnp(&id, argp[0], &actions, &attr, argp.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (passed != extraFd) {
    close(passed);
  }
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
}

ChildProcess::~ChildProcess() {
  if (running()) {
    stop(SIGTERM, std::chrono::seconds(5));
  }
}

bool ChildProcess::running() {
  if (status) {
    return false;
  }
  int s = 0;
  const pid_t r = waitpid(id, &s, WNOHANG);
  if (r == id) {
    status = s;
    return false;
  }
  return r == 0;
}

// The process is checked before the clock, so even a deadline already past gets one look.
std::optional<int> ChildProcess::waitUntil(Clock::time_point deadline) {
  while (running()) {
    if (Clock::now() >= deadline) {
      return std::nullopt;
    }
    nap(std::chrono::milliseconds(10));
  }
  return status;
}

int ChildProcess::stop(int sig, std::chrono::milliseconds grace) {
  if (running()) {
    kill(id, sig);
    if (!waitUntil(Clock::now() + grace)) {
      kill(id, SIGKILL);
      int s = 0;
      // This wait has no deadline because SIGKILL cannot be caught or ignored; it also reaps the
      // child.
      waitpid(id, &s, 0);
      status = s;
    }
  }
  return status.value_or(-1);
}

std::string ChildProcess::log() const {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A timeout or a death by signal gives -1. After a timeout the child's destructor still stops it,
// which can add about five seconds to the call.
int ChildProcess::run(const std::vector<std::string>& argv, const Environment& env,
                      const std::string& logPath, std::chrono::milliseconds timeout) {
  ChildProcess child(argv, env, logPath);
  const auto s = child.waitUntil(Clock::now() + timeout);
  if (!s || !WIFEXITED(*s)) {
    return -1;
  }
  return WEXITSTATUS(*s);
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) {
    return "exit " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status));
  }
  return "status " + std::to_string(status);
}

void nap(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

}  // namespace korvane::test::e2e

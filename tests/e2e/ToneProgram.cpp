// The two-tone client as a program of its own, for a JACK layer that the
// test process cannot link (PipeWire's, reached through pw-jack): it plays
// 1 kHz left and 5 kHz right at -20 dBFS as the client "korvane-tone" until
// SIGTERM or SIGINT.
#include "ToneClient.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  try {
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    korvane::test::e2e::ToneClient tones(server ? server : "default");
    std::puts("tones playing");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvane-tone: %s\n", e.what());
    return 1;
  }
  return 0;
}

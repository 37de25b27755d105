// korvane: the stereo analyser as a JACK program of its own.
#include "app/Options.h"
#include "app/Standalone.h"
#include "app/Version.h"

#include <cstdio>
#include <string>
#include <vector>

// The exit status is 2 for a refused command line, 0 after the help or version text, and otherwise
// what RunStandalone returns. With both --help and --version the help wins, being tested first.
int main(int argc, char** argv) {
  std::string why;
  const auto options = korvane::app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), why);
  if (!options) {
    std::fprintf(stderr, "korvane: %s\nTry 'korvane --help'.\n", why.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(korvane::app::UsageText().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("korvane %s\n", KORVANE_VERSION);
    return 0;
  }
  return korvane::app::RunStandalone(*options);
}

// The view is drawn at 60 frames a second from a display that reports
// 60 Hz and from one that reports no rate at all (Xvfb's own mode says
// 0 Hz): the interface says so when it starts; over five seconds of
// streaming no thread of jalv's but llvmpipe's rasterisers keeps anywhere
// near a core busy, so the interface thread paces itself instead of
// spinning; and it still draws afterwards, showing a tone that moved.
#include "E2ESession.h"
#include "ViewReading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

using namespace korvane::test;
using namespace korvane::test::e2e;

namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 5.0;

struct ThreadTime {
  std::string name;
  long long ticks;  // user and system time, clock ticks
};

// Every thread of process pid with the CPU time it has used.
std::map<int, ThreadTime> threadTimes(pid_t pid) {
  std::map<int, ThreadTime> out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& entry : std::filesystem::directory_iterator(tasks)) {
    std::ifstream stat(entry.path() / "stat");
    std::ifstream comm(entry.path() / "comm");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::string name;
    std::getline(comm, name);
    // Fields after the name, which may hold blanks: state is the 3rd field,
    // utime the 14th and stime the 15th.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) {
        utime = std::stoll(field);
      } else if (i == 15) {
        stime = std::stoll(field);
      }
    }
    out[std::stoi(entry.path().filename())] = {name, utime + stime};
  }
  return out;
}

// The right tone's peak stands at the column of hz.
bool rightPeakAt(const Picture& p, double hz) {
  const ViewReading v(p);
  return std::abs(v.highestColumn(isAzure, v.bands().spectrumTop, v.bands().spectrumBottom) -
                  v.columnAt(hz / (0.5 * kRate))) <= 2;
}

struct Mode {
  const char* name;
  bool refresh60;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class Pacing : public testing::TestWithParam<Mode> {};

TEST_P(Pacing, DrawsAtSixtyFramesWithoutSpinning) {
  E2ESession session({kRate, GetParam().refresh60});
  ASSERT_TRUE(session.open());
  ASSERT_TRUE(session.waitForView([](const Picture& p) { return rightPeakAt(p, 5000.0); }, "streaming"));
  EXPECT_NE(session.host().log().find("KorvaneUI frame_rate=60.000000"), std::string::npos)
      << session.host().log();

  const pid_t pid = session.host().process().pid();
  const auto before = threadTimes(pid);
  nap(std::chrono::milliseconds(static_cast<int>(kSeconds * 1000)));
  const auto after = threadTimes(pid);
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  // llvmpipe's rasterising threads share the drawing; every other thread
  // (the interface's among them) must stay well under one core.
  double busiest = 0.0;
  std::string which;
  for (const auto& [tid, now] : after) {
    const auto then = before.find(tid);
    if (then == before.end() || now.name.rfind("llvmpipe", 0) == 0) {
      continue;
    }
    const double cores = (now.ticks - then->second.ticks) / tick / kSeconds;
    if (cores > busiest) {
      busiest = cores;
      which = now.name + " (" + std::to_string(tid) + ")";
    }
  }
  std::cout << "busiest thread besides the renderer's: " << which << ", " << busiest << " of a core\n";
  EXPECT_LT(busiest, 0.75) << "thread " << which << " kept " << busiest << " of a core busy";
  // And the view is still drawn, not left standing: a new tone shows.
  session.tones().retune(1000.0, 10000.0);
  EXPECT_TRUE(session.waitForView([](const Picture& p) { return rightPeakAt(p, 10000.0); }, "retuned"));
}

INSTANTIATE_TEST_SUITE_P(Displays, Pacing,
                         testing::Values(Mode{"Reports60Hz", true}, Mode{"ReportsNoRate", false}),
                         [](const testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

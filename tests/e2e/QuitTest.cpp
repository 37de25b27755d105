// Ending things while audio streams: jalv quit by Ctrl+Q (which destroys the
// host's window, and the view's with it, before the interface cleans up), by
// SIGINT or by SIGTERM exits at once with status 0 and prints no fault;
// q or Escape in the view closes the view only, jalv's audio keeps flowing,
// and jalv still quits cleanly afterwards.
#include "E2ESession.h"
#include "ViewReading.h"

#include <X11/keysym.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

using namespace korvane::test;
using namespace korvane::test::e2e;
using testing::IsEmpty;

namespace {

constexpr int kRate = 48000;

// Audio reaches the view: the right tone's peak stands at its column.
bool streaming(const Picture& p) {
  const ViewReading v(p);
  return std::abs(v.highestColumn(isAzure, v.bands().spectrumTop, v.bands().spectrumBottom) -
                  v.columnAt(5000.0 / (0.5 * kRate))) <= 2;
}

// Waits until another second of both tones has come back through jalv.
bool audioFlows(E2ESession& session) {
  const long long from = session.tones().heardFrames();
  return pollFor(std::chrono::seconds(20), [&] { return session.tones().heardFrames() >= from + kRate; });
}

void expectCleanExit(E2ESession& session) {
  const auto status = session.waitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status) << "jalv hangs";
  EXPECT_EQ(describeStatus(*status), "exit 0");
  EXPECT_THAT(session.host().faults(), IsEmpty());
}

struct QuitWay {
  const char* name;
  int signal;  // 0: Ctrl+Q in jalv's window
};

void PrintTo(const QuitWay& w, std::ostream* os) { *os << w.name; }

class QuitWhileStreaming : public testing::TestWithParam<QuitWay> {};

TEST_P(QuitWhileStreaming, ExitsAtOnceWithStatusZeroAndNoFault) {
  E2ESession session({kRate, true});
  ASSERT_TRUE(session.open());
  ASSERT_TRUE(session.waitForView(streaming, "streaming"));
  ASSERT_TRUE(audioFlows(session));
  if (GetParam().signal) {
    kill(session.host().process().pid(), GetParam().signal);
  } else {
    session.hostKeys({XK_Control_L, XK_q});
  }
  expectCleanExit(session);
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWhileStreaming,
                         testing::Values(QuitWay{"CtrlQ", 0}, QuitWay{"Interrupt", SIGINT},
                                         QuitWay{"Terminate", SIGTERM}),
                         [](const testing::TestParamInfo<QuitWay>& info) {
                           return std::string(info.param.name);
                         });

struct ViewKey {
  const char* name;
  unsigned long keysym;
};

void PrintTo(const ViewKey& k, std::ostream* os) { *os << k.name; }

class ClosingTheView : public testing::TestWithParam<ViewKey> {};

TEST_P(ClosingTheView, LeavesJalvRunningWithItsAudioAndQuittingStillClean) {
  E2ESession session({kRate, true});
  ASSERT_TRUE(session.open());
  ASSERT_TRUE(session.waitForView(streaming, "streaming"));
  session.viewKeys({GetParam().keysym});
  EXPECT_TRUE(pollFor(std::chrono::seconds(10), [&] { return !session.screen().findView(); }))
      << "the view is still on the screen";
  ASSERT_TRUE(audioFlows(session)) << "jalv's audio stopped with the view";
  ASSERT_TRUE(session.host().process().running()) << "jalv ended with the view";
  // A user goes on using jalv's own window, then quits it.
  session.hostKeys({XK_Control_L, XK_q});
  expectCleanExit(session);
}

INSTANTIATE_TEST_SUITE_P(Keys, ClosingTheView,
                         testing::Values(ViewKey{"q", XK_q}, ViewKey{"Escape", XK_Escape}),
                         [](const testing::TestParamInfo<ViewKey>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

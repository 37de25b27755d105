// Two interfaces open on one plug-in instance, as a host may open them: the
// plug-in (through lilv) streams to both, and when the first one closes the
// second goes on drawing the signal as it changes.
#include "ParentPlacement.h"
#include "ViewProbe.h"
#include "host/TwoTone.h"
#include "host/UIHost.h"
#include "support/PluginHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace korvane::test;

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The plug-in and two interfaces wired as a host wires them: what either
// interface writes reaches the plug-in's control port, and every notify
// event goes to each interface still open.
class TwoViews {
 public:
  TwoViews()
      : first(UIOptions{.width = kWidth, .height = kHeight}),
        second(UIOptions{.width = kWidth, .height = kHeight, .map = &first.uridMap()}),
        plugin(first.uridMap(), first.log(), kRate),
        left(kBlock),
        right(kBlock) {
    placeParent(second.parent(), kWidth, 0);  // beside the first, not over it
    for (UIHost* ui : {&first, &second}) {
      ui->onWrite([this](const WrittenMessage& message) {
        if (message.port == 0) {
          plugin.queueControl(message.bytes.data(), static_cast<uint32_t>(message.bytes.size()));
        }
      });
    }
  }
  ~TwoViews() {
    for (UIHost* ui : {&first, &second}) {
      ui->cleanup();
      ui->onWrite(nullptr);
    }
  }
  TwoViews(const TwoViews&) = delete;
  TwoViews& operator=(const TwoViews&) = delete;

  /// A left tone of hz (the right channel silent) from the next cycle on.
  void setTone(double hz) { tone = TwoTone(kRate, hz, 1000.0, 0.1f); }
  /// Closes the first interface; the host stops handing it events first.
  void closeFirst() {
    firstOpen = false;
    first.cleanup();
  }
  void closeSecond() {
    secondOpen = false;
    second.cleanup();
  }
  /// Runs a tenth of a second of cycles and hands their events to the open
  /// interfaces; the number of raw-audio events among them.
  int feed() {
    int raw = 0;
    for (int i = 0; i < static_cast<int>(kRate / 10) / static_cast<int>(kBlock); ++i) {
      tone.fill(left.data(), right.data(), kBlock);
      std::fill(right.begin(), right.end(), 0.0f);
      for (const auto& event : plugin.run(kBlock, left.data(), right.data())) {
        raw += isRawAudio(event) ? 1 : 0;
        if (firstOpen) {
          first.portEvent(event);
        }
        if (secondOpen) {
          second.portEvent(event);
        }
      }
    }
    first.drain();
    second.drain();
    return raw;
  }

  UIHost first;
  UIHost second;
  PluginHost plugin;

 private:
  bool isRawAudio(const std::vector<uint8_t>& event) const {
    const auto* atom = reinterpret_cast<const LV2_Atom_Object*>(event.data());
    return event.size() >= sizeof(LV2_Atom_Object) && atom->body.otype == first.urids().RawAudio;
  }

  TwoTone tone{kRate, 3000.0, 1000.0, 0.1f};
  std::vector<float> left, right;
  bool firstOpen = true;
  bool secondOpen = true;
};

// The column where the left tone's peak lies on the linear axis up to 24 kHz.
double columnOf(double hz) { return hz / 24000.0 * kWidth; }

// Feeds the views until the view of ui shows the orange peak at hz, or 20
// seconds have passed; keeps the last picture of a failure.
bool peakReaches(TwoViews& views, UIHost& ui, double hz, const std::string& name) {
  Picture image;
  Peak peak;
  const bool ok = UIHost::waitFor([&] {
    views.feed();
    image = ui.parent().captureChild(ui.widget());
    if (image.empty()) {
      return false;
    }
    const Bands b = bandsFor(image.height());
    peak = peakOf(image, b.spectrumTop, b.spectrumBottom, isOrange);
    return peak.column >= 0.0 && std::abs(peak.column - columnOf(hz)) < 4.0;
  });
  if (!ok) {
    const std::string path = std::string(KORVANE_BINARY_DIR) + "/tests/ui/" + name + ".ppm";
    image.savePpm(path);
    ADD_FAILURE() << name << ": the orange peak stood at column " << peak.column << ", not " << columnOf(hz)
                  << "; see " << path;
  }
  return ok;
}

TEST(TwoViews, SecondViewKeepsDrawingAMovingToneAfterTheFirstCloses) {
  TwoViews views;
  ASSERT_TRUE(views.first.instantiate());
  ASSERT_TRUE(views.second.instantiate());
  ASSERT_TRUE(UIHost::waitFor([&] {
    views.feed();
    return views.first.countWrites(views.first.urids().UIOn) == 1 &&
           views.second.countWrites(views.second.urids().UIOn) == 1;
  }));

  ASSERT_TRUE(peakReaches(views, views.first, 3000.0, "two-views-first-at-3k"));
  ASSERT_TRUE(peakReaches(views, views.second, 3000.0, "two-views-second-at-3k"));

  views.closeFirst();
  EXPECT_EQ(views.first.countWrites(views.first.urids().UIOff), 1);
  views.feed();  // the cycle that reads the first interface's UIOff
  EXPECT_GT(views.feed(), 0) << "the plug-in stopped streaming with one interface still open";

  // The tone moves twice; the second view follows it each time.
  views.setTone(8000.0);
  ASSERT_TRUE(peakReaches(views, views.second, 8000.0, "two-views-second-at-8k"));
  views.setTone(5000.0);
  EXPECT_TRUE(peakReaches(views, views.second, 5000.0, "two-views-second-at-5k"));

  // With the second one closed too, the stream ends.
  views.closeSecond();
  views.feed();
  EXPECT_EQ(views.feed(), 0);
}

}  // namespace

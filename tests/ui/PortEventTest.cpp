// What port_event refuses. Every malformed message below carries a loud
// 3 kHz tone in the left channel; had any of them reached the analyser, the
// waterfall would keep a bright orange column at 3 kHz for seconds. Then
// well-formed messages with other tones (as Object, Blank and Resource, on
// any port index) must each show up in turn. Sizes that lie must not make
// the interface read outside what it was given.
#include "ViewProbe.h"
#include "host/UIHost.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>

using namespace korvane::test;

namespace {

constexpr int kWidth = 800;
constexpr double kSpan = 24000.0;  // Hz across the linear axis at 48 kHz

int columnOf(double hz) { return static_cast<int>(std::lround(hz / kSpan * kWidth)); }

// frames stereo frames: a sine of hz in the left channel, silence in the right.
std::vector<float> leftTone(double hz, int frames, float amplitude = 0.5f) {
  std::vector<float> interleaved(2 * static_cast<size_t>(frames), 0.0f);
  for (int i = 0; i < frames; ++i) {
    interleaved[2 * static_cast<size_t>(i)] =
        amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 48000.0));
  }
  return interleaved;
}

// A raw-audio object built field by field, so that any field can be wrong.
struct Layout {
  std::optional<LV2_URID> atomType = std::nullopt;  // default: the forge's Object
  std::optional<LV2_URID> otype = std::nullopt;     // default: RawAudio
  bool withChannels = true;
  std::optional<LV2_URID> channelsType = std::nullopt;  // default: Int
  int32_t channels = 2;
  bool withData = true;
  std::optional<LV2_URID> dataType = std::nullopt;    // default: Vector
  std::optional<LV2_URID> childType = std::nullopt;   // default: Float
  std::optional<uint32_t> vectorSize = std::nullopt;  // default: 8 + 4 * floats
  std::optional<uint32_t> objectSize = std::nullopt;  // default: what the properties take
};

void put(std::vector<uint8_t>& bytes, uint32_t value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  bytes.insert(bytes.end(), p, p + 4);
}

std::vector<uint8_t> build(UIHost& ui, const Layout& l, const std::vector<float>& floats) {
  const MessageURIDs& ids = ui.urids();
  const LV2_Atom_Forge& forge = ui.messages().forgeIds();
  std::vector<uint8_t> bytes;
  put(bytes, 0);  // size, filled in below
  put(bytes, l.atomType.value_or(forge.Object));
  put(bytes, 0);  // id
  put(bytes, l.otype.value_or(ids.RawAudio));
  if (l.withChannels) {
    put(bytes, ids.nChannels);
    put(bytes, 0);
    put(bytes, 4);
    put(bytes, l.channelsType.value_or(ids.atom_Int));
    put(bytes, static_cast<uint32_t>(l.channels));
    put(bytes, 0);
  }
  if (l.withData) {
    put(bytes, ids.audioData);
    put(bytes, 0);
    put(bytes, l.vectorSize.value_or(static_cast<uint32_t>(8 + 4 * floats.size())));
    put(bytes, l.dataType.value_or(ids.atom_Vector));
    put(bytes, 4);  // child size
    put(bytes, l.childType.value_or(ids.atom_Float));
    for (float f : floats) {
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      put(bytes, bits);
    }
    while (bytes.size() % 8) {
      bytes.push_back(0);
    }
  }
  const uint32_t size = l.objectSize.value_or(static_cast<uint32_t>(bytes.size() - 8));
  std::memcpy(bytes.data(), &size, 4);
  return bytes;
}

struct Malformed {
  const char* name;
  Layout layout;
  int protocol = 1;           // 1: atom_eventTransfer, 0: none, 2: Chunk
  int bufferSizeCut = 0;      // bytes the host claims fewer than it hands over
  bool oneFloatEach = false;  // the tone spread over messages of a single float
};

// The waterfall shows a bright orange column at hz in some row.
bool brightAt(const Picture& image, double hz) {
  const Bands b = bandsFor(image.height());
  const int x = columnOf(hz);
  for (int y = b.waterfallTop; y <= b.waterfallBottom; ++y) {
    const Rgb& p = image.at(x, y);
    if (isOrange(p) && p.r >= 200) {
      return true;
    }
  }
  return false;
}

}  // namespace

TEST(PortEvent, RefusesMalformedMessagesAndTakesWellFormedOnes) {
  UIHost ui;
  ASSERT_TRUE(ui.instantiate());
  const MessageURIDs& ids = ui.urids();
  const LV2_Atom_Forge& forge = ui.messages().forgeIds();
  const LV2_URID chunk = ui.uridMap().map(LV2_ATOM__Chunk);
  const LV2_URID tuple = ui.uridMap().map(LV2_ATOM__Tuple);
  const LV2_URID doubleType = ui.uridMap().map(LV2_ATOM__Double);
  // The older object types, which the forge maps too.
  const LV2_URID blank = ui.uridMap().map(LV2_ATOM__Blank);
  const LV2_URID resource = ui.uridMap().map(LV2_ATOM__Resource);
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));

  const std::vector<Malformed> cases = {
      {"format Chunk", {}, 2},
      {"no format", {}, 0},
      {"an Int, not an object", {.atomType = forge.Int}},
      {"another otype", {.otype = ids.UIOn}},
      {"one channel", {.channels = 1}},
      {"three channels", {.channels = 3}},
      {"channel count as Float", {.channelsType = forge.Float}},
      {"no channel count", {.withChannels = false}},
      {"no audio data", {.withData = false}},
      {"Int vector", {.childType = forge.Int}},
      {"Double vector", {.childType = doubleType}},
      {"Tuple, not vector", {.dataType = tuple}},
      {"vector of no floats", {.vectorSize = 8}},
      {"vector smaller than its header", {.vectorSize = 4}},
      {"vector of size zero", {.vectorSize = 0}},
      {"vector reaching past the object", {.vectorSize = 0x7FFFFFF8u}},
      {"object reaching past the buffer", {.objectSize = 0xFFFFFFF0u}},
      {"buffer shorter than the object", {}, 1, 8},
      {"buffer shorter than a header", {}, 1, 1 << 30},
      {"a single float per message", {}, 1, 0, true},
  };
  const double toneA = 3000.0;
  const std::vector<float> tone = leftTone(toneA, 3 * 4800);
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t protocol = c.protocol == 1 ? ids.atom_eventTransfer : c.protocol == 2 ? chunk : 0;
    if (c.oneFloatEach) {
      // Half a frame each: nothing to take.
      for (size_t i = 0; i < tone.size(); i += 2) {
        const std::vector<uint8_t> bytes = build(ui, c.layout, {tone[i]});
        ui.portEvent(bytes.data(), static_cast<uint32_t>(bytes.size()), protocol, 1);
      }
      continue;
    }
    const std::vector<uint8_t> bytes = build(ui, c.layout, tone);
    const auto size = static_cast<uint32_t>(bytes.size());
    const uint32_t claimed = c.bufferSizeCut >= static_cast<int>(size) ? 8 : size - c.bufferSizeCut;
    ui.portEvent(bytes.data(), claimed, protocol, 1);
  }
  ui.drain();

  // Well-formed messages, each shown before the next goes in.
  struct Good {
    const char* name;
    double hz;
    LV2_URID atomType;
    uint32_t port;
  };
  for (const Good& g : {Good{"Object", 9000.0, forge.Object, 1}, Good{"Blank on port 7", 12000.0, blank, 7},
                        Good{"Resource on port 0", 15000.0, resource, 0}}) {
    SCOPED_TRACE(g.name);
    const std::vector<uint8_t> bytes = build(ui, {.atomType = g.atomType}, leftTone(g.hz, 3 * 4800));
    ui.portEvent(bytes.data(), static_cast<uint32_t>(bytes.size()), ids.atom_eventTransfer, g.port);
    Picture image;
    const bool shown = UIHost::waitFor([&] {
      image = ui.parent().captureChild(ui.widget());
      return !image.empty() && brightAt(image, g.hz);
    });
    if (!shown) {
      image.savePpm(std::string(KORVANE_BINARY_DIR) + "/tests/ui/port_event.ppm");
    }
    ASSERT_TRUE(shown) << "the well-formed message never reached the waterfall";
    EXPECT_FALSE(brightAt(image, toneA)) << "a malformed message reached the analyser";
  }
  ui.cleanup();
}

// Settings arrive from the plug-in with any subset of the five keys; the
// view shows what they say. The dB range is visible in the grid's labels'
// lines: 0 .. -60 dB has lines every 12 dB, the default range every 24 dB.
TEST(PortEvent, SettingsWithSomeKeysChangeOnlyThose) {
  UIHost ui;
  ASSERT_TRUE(ui.instantiate());
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  // Only the lower bound: lines every 12 dB from 0 down to -60.
  ui.portEvent(ui.messages().uiState(UIStateFields{.dB_min = -60.0f}));
  const int bandHeight = 200;
  std::vector<int> expected;
  for (int dB = -12; dB > -60; dB -= 12) {
    expected.push_back(200 + bandHeight - 1 - static_cast<int>(std::floor(bandHeight * (dB + 60) / 60.0)));
  }
  std::vector<int> rows;
  EXPECT_TRUE(UIHost::waitFor([&] {
    rows = dBLineRows(ui.parent().captureChild(ui.widget()));
    return rowsNear(rows, expected, 1);
  })) << "dB lines at "
      << testing::PrintToString(rows) << ", expected " << testing::PrintToString(expected);
  ui.cleanup();
}

// The library's entry points as a host meets them: the descriptor function,
// instantiate with and without the features it needs (and the exact lines
// it reports), null handles, the extension data and the port map.
#include "support/PluginHost.h"

#include "common/KorvaneURI.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/worker/worker.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

using DescriptorFunction = const LV2_Descriptor* (*)(uint32_t);

// The module as a host opens it; kept open for the whole test run.
DescriptorFunction descriptor_function() {
  static void* module = dlopen(KORVANE_BUNDLE_DIR "/korvane_dsp.so", RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    return nullptr;
  }
  return reinterpret_cast<DescriptorFunction>(dlsym(module, "lv2_descriptor"));
}

TEST(Descriptor, IndexZeroIsThePluginAndNoOtherIndexIsAnything) {
  const DescriptorFunction lv2_descriptor = descriptor_function();
  ASSERT_NE(lv2_descriptor, nullptr) << dlerror();
  const LV2_Descriptor* d = lv2_descriptor(0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->URI, KORVANE_URI);
  EXPECT_NE(d->instantiate, nullptr);
  EXPECT_NE(d->connect_port, nullptr);
  EXPECT_EQ(d->activate, nullptr);
  EXPECT_NE(d->run, nullptr);
  EXPECT_EQ(d->deactivate, nullptr);
  EXPECT_NE(d->cleanup, nullptr);
  EXPECT_NE(d->extension_data, nullptr);
  for (const uint32_t index : {1u, 2u, 255u, 0xFFFFFFFFu}) {
    EXPECT_EQ(lv2_descriptor(index), nullptr) << "index " << index;
  }
}

TEST(Descriptor, NullHandlesAreHarmless) {
  const DescriptorFunction lv2_descriptor = descriptor_function();
  ASSERT_NE(lv2_descriptor, nullptr) << dlerror();
  const LV2_Descriptor* d = lv2_descriptor(0);
  float buffer[64] = {};
  d->connect_port(nullptr, 2, buffer);
  d->run(nullptr, 64);
  d->cleanup(nullptr);
  const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->save(nullptr, nullptr, nullptr, 0, nullptr), LV2_STATE_SUCCESS);
  EXPECT_EQ(state->restore(nullptr, nullptr, nullptr, 0, nullptr), LV2_STATE_SUCCESS);
}

TEST(Descriptor, ExtensionDataOffersOnlyTheStateInterface) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  const auto* state = host.state_interface();
  ASSERT_NE(state, nullptr);
  EXPECT_NE(state->save, nullptr);
  EXPECT_NE(state->restore, nullptr);
  const LV2_Descriptor* d = lilv_instance_get_descriptor(host.instance());
  for (const char* uri : {LV2_WORKER__interface, LV2_OPTIONS__interface, "", LV2_STATE__interface "x",
                          LV2_STATE_PREFIX, KORVANE_URI}) {
    EXPECT_EQ(d->extension_data(uri), nullptr) << uri;
  }
}

struct InstantiateCase {
  const char* name;
  bool map;
  bool log;
  const char* failing_uri;  // the host's map throws for this URI
  bool instantiated;
  std::string on_stderr;
  std::string in_log;  // at error level
};
void PrintTo(const InstantiateCase& c, std::ostream* os) { *os << c.name; }

const std::string missing_map = "Korvane::Korvane missing feature(s):<" LV2_URID__map ">\n";
const std::string urids_failed = "Korvane::Korvane URIDs allocation error.\n";

class Instantiate : public ::testing::TestWithParam<InstantiateCase> {};

TEST_P(Instantiate, ReportsWhatIsMissingAndFailsCleanly) {
  const InstantiateCase& c = GetParam();
  korvane_plugin();  // load the world before standard error is captured
  ::testing::internal::CaptureStderr();
  const auto host = std::make_unique<PluginHost>(48000.0, HostFeatures{c.map, c.log}, [&](UridMap& m) {
    if (c.failing_uri) {
      m.throwOn(c.failing_uri);
    }
  });
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(host->instance() != nullptr, c.instantiated);
  EXPECT_EQ(err, c.on_stderr);
  std::string logged;
  for (const auto& line : host->log.lines()) {
    EXPECT_EQ(line.level, LV2_LOG__Error);
    logged += line.text;
  }
  EXPECT_EQ(logged, c.in_log);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, Instantiate,
    ::testing::Values(InstantiateCase{"NoFeaturesAtAll", false, false, nullptr, false, missing_map, ""},
                      // The map is looked up first; without it the log is never looked at.
                      InstantiateCase{"LogWithoutMap", false, true, nullptr, false, missing_map, ""},
                      InstantiateCase{"MapWithoutLog", true, false, nullptr, true, "", ""},
                      InstantiateCase{"MapAndLog", true, true, nullptr, true, "", ""},
                      InstantiateCase{"MapThrowsWithLog", true, true, KORVANE_URI "#ui-log", false, "",
                                      urids_failed},
                      InstantiateCase{"MapThrowsWithoutLog", true, false, KORVANE_URI "#RawAudio", false,
                                      urids_failed, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Indices above the six ports are ignored: what is connected there is
// never written, and the cycle runs on the real ports as before.
TEST(Ports, IndicesAboveFiveAreIgnored) {
  PluginHost host;
  ASSERT_NE(host.instance(), nullptr);
  std::vector<uint8_t> stray(1 << 16, 0x5A);
  for (const uint32_t port : {6u, 7u, 1000u}) {
    lilv_instance_connect_port(host.instance(), port, stray.data());
  }
  host.control.ui_on();
  host.set_test_input(64);
  host.run(64);
  EXPECT_EQ(stray, std::vector<uint8_t>(1 << 16, 0x5A));
  EXPECT_EQ(host.out_left, host.in_left);
  EXPECT_TRUE(SameBytes(host.notify_sequence(),
                        sequence(host.vocabulary, {raw_audio_event(host.vocabulary, host.in_left.data(),
                                                                   host.in_right.data(), 64)})));
}

}  // namespace
}  // namespace korvane::test

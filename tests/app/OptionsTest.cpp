// The command line: what each form sets, and the forms that are refused
// with a line saying why.
#include "app/Options.h"

#include <gtest/gtest.h>

#include <sstream>

using korvane::app::Options;
using korvane::app::ParseOptions;

namespace {

// One row of the accepted forms. The expected value is a whole Options, and the test compares each
// of the seven fields it reads, so a row also shows that a form leaves the other settings at their
// defaults.
struct Accepted {
  const char* name;
  std::vector<std::string> args;
  Options expected;
};

// Starts from a default Options and applies one change, so a row spells out only what differs. The
// parameter is a plain function pointer, which means the lambdas passed in can't capture anything.
Options with(void (*change)(Options&)) {
  Options o;
  change(o);
  return o;
}

const Accepted kAccepted[] = {
    {"nothing", {}, Options{}},
    {"one connection", {"--connect", "system:capture_1", "system:capture_2"}, with([](Options& o) {
       o.connections = {{"system:capture_1", "system:capture_2"}};
     })},
    {"connections repeated, short and long",
     {"-c", "a:1", "a:2", "--connect", "b:l", "b:r"},
     with([](Options& o) {
       o.connections = {{"a:1", "a:2"}, {"b:l", "b:r"}};
     })},
    {"no connection", {"--no-connect"}, with([](Options& o) { o.noConnect = true; })},
    {"a name", {"--name", "scope 2"}, with([](Options& o) { o.name = "scope 2"; })},
    {"the smallest size", {"--size", "200x200"}, with([](Options& o) { o.width = o.height = 200; })},
    {"the largest size", {"-s", "1920x1080"}, with([](Options& o) {
       o.width = 1920;
       o.height = 1080;
     })},
    {"help and version", {"--help", "-V"}, with([](Options& o) { o.help = o.version = true; })},
};

TEST(Options, EachFormSetsWhatItNames) {
  for (const Accepted& a : kAccepted) {
    SCOPED_TRACE(a.name);
    std::string why;
    const auto options = ParseOptions(a.args, why);
    // Ends the whole test at the first refused row, because the lines below dereference the
    // result.
    ASSERT_TRUE(options) << why;
    EXPECT_EQ(options->connections, a.expected.connections);
    EXPECT_EQ(options->noConnect, a.expected.noConnect);
    EXPECT_EQ(options->name, a.expected.name);
    EXPECT_EQ(options->width, a.expected.width);
    EXPECT_EQ(options->height, a.expected.height);
    EXPECT_EQ(options->help, a.expected.help);
    EXPECT_EQ(options->version, a.expected.version);
  }
}

struct Refused {
  std::vector<std::string> args;
  const char* reason;  // a part of the line that says why
};

// The sizes sit just outside the accepted limits: 199 is one below the smallest width of 200, and
// 1081 is one above the largest height of 1080. 99999999999 doesn't fit in 32 bits, so a parser
// that wrapped around could mistake it for a usable width.
const Refused kRefused[] = {
    {{"--connect", "only:one"}, "needs two JACK ports"},
    {{"-c"}, "needs two JACK ports"},
    {{"--connect", "", "b:r"}, "needs two JACK ports"},
    {{"--connect", "a:l", "a:r", "--no-connect"}, "exclude each other"},
    {{"--name"}, "needs a client name"},
    {{"--name", ""}, "needs a client name"},
    {{"--size"}, "needs a size"},
    {{"--size", "800"}, "is not WxH"},
    {{"--size", "800x"}, "is not WxH"},
    {{"--size", "x600"}, "is not WxH"},
    {{"--size", "800x600x2"}, "is not WxH"},
    {{"--size", "+800x600"}, "is not WxH"},
    {{"--size", "199x600"}, "is not WxH"},
    {{"--size", "800x1081"}, "is not WxH"},
    {{"--size", "99999999999x600"}, "is not WxH"},
    {{"--verbose"}, "unknown option '--verbose'"},
    {{"system:capture_1"}, "unknown option"},
};

TEST(Options, MalformedCommandLinesAreRefusedWithTheReason) {
  for (const Refused& r : kRefused) {
    std::ostringstream args;
    for (const std::string& a : r.args) {
      // The brackets make an empty argument visible: a missing name traces as " [--name]", an
      // empty one as " [--name] []".
      args << " [" << a << "]";
    }
    SCOPED_TRACE(args.str());
    std::string why;
    EXPECT_FALSE(ParseOptions(r.args, why));
    EXPECT_NE(why.find(r.reason), std::string::npos) << why;
    // Holds for the end of the text too: a trailing newline would fail here.
    EXPECT_EQ(why.find('\n'), std::string::npos) << "one line";
  }
}

}  // namespace

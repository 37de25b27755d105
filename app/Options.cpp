/*
 * Turns the argument list into an Options value in one pass from left to right, with options that
 * take values stepping the index over them. The first argument that cannot be taken ends the pass
 * with a reason in why and no options. Ranges for the window's size come from the limits in the
 * header.
 */
#include "app/Options.h"

#include <charconv>

namespace korvane::app {

namespace {

// A whole decimal number in lo .. hi, nothing before or after it.
std::optional<int> parseNumber(const std::string& text, int lo, int hi) {
  // from_chars takes no leading blank or plus sign and stops at the first character that is not a
  // digit, so "600x" leaves at short of end and is refused. A number too large for int comes back
  // as an error.
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || at != end || value < lo || value > hi) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& why) {
  Options options;
  // Sets the reason and gives the empty result, so a branch can refuse in one return.
  const auto missing = [&why](const std::string& option, const char* what) {
    why = "option '" + option + "' needs " + what;
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-c" || arg == "--connect") {
      // Values are taken as they stand, even when they look like options: "-n --help" names the
      // client "--help".
      if (i + 2 >= args.size() || args[i + 1].empty() || args[i + 2].empty()) {
        return missing(arg, "two JACK ports, left and right");
      }
      options.connections.emplace_back(args[i + 1], args[i + 2]);
      i += 2;
    } else if (arg == "--no-connect") {
      options.noConnect = true;
    } else if (arg == "-n" || arg == "--name") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        return missing(arg, "a client name");
      }
      // A repeated name or size replaces the earlier one, while connections add up.
      options.name = args[++i];
    } else if (arg == "-s" || arg == "--size") {
      if (i + 1 >= args.size()) {
        return missing(arg, "a size WxH");
      }
      const std::string& size = args[++i];
      const size_t x = size.find('x');
      // Split at the first x: "800x600" has it at 3, giving 800 and 600. A second x lands in the
      // height's text and fails there.
      const auto w =
          x == std::string::npos ? std::nullopt : parseNumber(size.substr(0, x), kMinWidth, kMaxWidth);
      const auto h =
          x == std::string::npos ? std::nullopt : parseNumber(size.substr(x + 1), kMinHeight, kMaxHeight);
      if (!w || !h) {
        why = "size '" + size + "' is not WxH within " + std::to_string(kMinWidth) + "x" +
              std::to_string(kMinHeight) + " .. " + std::to_string(kMaxWidth) + "x" +
              std::to_string(kMaxHeight);
        return std::nullopt;
      }
      options.width = *w;
      options.height = *h;
    } else if (arg == "-h" || arg == "--help") {
      // Parsing goes on, so a bad argument after --help is still refused.
      options.help = true;
    } else if (arg == "-V" || arg == "--version") {
      options.version = true;
    } else {
      why = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  // Checked after the loop, so the two exclude each other in either order.
  if (options.noConnect && !options.connections.empty()) {
    why = "--no-connect and --connect exclude each other";
    return std::nullopt;
  }
  return options;
}

std::string UsageText() {
  // The default name and size are written out here and have to be kept in step with Options.
  return "Usage: korvane [OPTION]...\n"
         "A stereo signal analyser: a JACK client with two inputs and two pass-through\n"
         "outputs that shows the waveforms, the spectrum and a waterfall of its input.\n"
         "\n"
         "  -c, --connect PORT PORT  connect these JACK ports (names or aliases) to the\n"
         "                           left and the right input; may be repeated\n"
         "      --no-connect         connect nothing (by default the first two physical\n"
         "                           capture ports, if there are any)\n"
         "  -n, --name NAME          the JACK client's name (default: korvane)\n"
         "  -s, --size WxH           the window's size in pixels (default: 800x600)\n"
         "  -h, --help               show this text and exit\n"
         "  -V, --version            show the version and exit\n"
         "\n"
         "The view's settings are kept in $XDG_CONFIG_HOME/korvane/settings\n"
         "(~/.config/korvane/settings without it). q, closing the window, Ctrl+C or\n"
         "SIGTERM end the program.\n";
}

}  // namespace korvane::app

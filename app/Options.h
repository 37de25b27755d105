// The program's command line.
//
//   korvane [-c|--connect PORT PORT]... [--no-connect] [--name NAME]
//           [--size WxH] [--help] [--version]
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::app {

/// The window's sizes that the view accepts, pixels.
inline constexpr int kMinWidth = 200;
inline constexpr int kMinHeight = 200;
inline constexpr int kMaxWidth = 1920;
inline constexpr int kMaxHeight = 1080;

struct Options {
  /// Sources for the left and the right input, in the order given.
  std::vector<std::pair<std::string, std::string>> connections;
  /// No connections at all, not even the physical capture ports.
  bool noConnect = false;
  /// The JACK client's name.
  std::string name = "korvane";
  int width = 800;  // pixels
  int height = 600;
  bool help = false;
  bool version = false;
};

/// The options of argv, or nothing with why (one line) for a command line
/// that cannot be taken.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& why);

/// The text of --help.
std::string UsageText();

}  // namespace korvane::app

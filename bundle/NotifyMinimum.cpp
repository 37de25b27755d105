// Writes the bundle's plug-in description with the least notify buffer the
// plug-in needs, as the compiler works it out from the message sizes, in
// place of the template's @KORVANE_NOTIFY_MINIMUM_SIZE@. Run by the build:
//   korvane_notify_minimum <template> <description>
#include "common/MessageSizes.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: korvane_notify_minimum <template> <description>\n";
    return 2;
  }
  const std::string from = argv[1];
  const std::string to = argv[2];
  std::ifstream in(from, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string description = text.str();
  constexpr std::string_view token = "@KORVANE_NOTIFY_MINIMUM_SIZE@";
  const size_t at = description.find(token);
  if (!in || at == std::string::npos) {
    std::cerr << "korvane_notify_minimum: no " << token << " in " << from << "\n";
    return 1;
  }
  description.replace(at, token.size(), std::to_string(MessageSizes::notify_minimum));
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << description;
  return out ? 0 : 1;
}

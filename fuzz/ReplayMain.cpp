// Runs a fuzz target once over each seed file of the given folders, so that
// the committed seeds are a plain test in every build, sanitizer builds
// included. A folder with no seeds fails: a lost corpus must be noticed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int failures = 0;
  for (int a = 1; a < argc; ++a) {
    std::vector<fs::path> seeds;
    for (const fs::directory_entry& entry : fs::directory_iterator(argv[a])) {
      if (entry.is_regular_file()) {
        seeds.push_back(entry.path());
      }
    }
    if (seeds.empty()) {
      std::fprintf(stderr, "no seeds in %s\n", argv[a]);
      ++failures;
      continue;
    }
    std::sort(seeds.begin(), seeds.end());
    for (const fs::path& seed : seeds) {
      std::ifstream file(seed, std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu seeds of %s passed\n", seeds.size(), argv[a]);
  }
  return failures == 0 ? 0 : 1;
}

/*
 * Names a folder in /tmp after the process id and a counter shared by all instances, and deletes
 * it when the object ends.
 */
#include "WorkDir.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace korvane::test::e2e {

WorkDir::WorkDir() {
  static std::atomic<int> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate =
        "/tmp/korvane-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::error_code error;
    // False also when the folder already exists, so a leftover name moves on to the next number.
    if (std::filesystem::create_directory(candidate, error)) {
      root = candidate;
      return;
    }
  }
  throw std::runtime_error("WorkDir: cannot create a folder in /tmp");
}

WorkDir::~WorkDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(root, error);
}

}  // namespace korvane::test::e2e

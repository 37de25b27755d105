// A fresh folder for one test's logs, saved states and bundle link, removed
// with everything in it at the end. Its path holds only lower-case letters,
// digits, '/' and '-', so it can be typed into a dialog as it stands.
#pragma once

#include <string>

namespace korvane::test::e2e {

class WorkDir {
 public:
  /// Creates /tmp/korvane-e2e-<pid>-<n>; throws when it cannot.
  WorkDir();
  /// Removes the folder and its contents.
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  /// The folder's absolute path.
  const std::string& path() const { return root; }
  /// path() + "/" + name.
  std::string file(const std::string& name) const { return root + "/" + name; }

 private:
  std::string root;
};

}  // namespace korvane::test::e2e

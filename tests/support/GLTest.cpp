// The per-test GL fixture: a missing display or context is a failure, never
// a skip, so a broken test machine cannot pass the GL tests silently.
#include "GLTestContext.h"

#include <stdexcept>

namespace korvane::test {

void GLTest::SetUp() {
  try {
    gl = std::make_unique<GLTestContext>();
  } catch (const std::exception& error) {
    FAIL() << error.what();
  }
}

void GLTest::TearDown() { gl.reset(); }

}  // namespace korvane::test

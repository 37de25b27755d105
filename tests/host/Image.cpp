/*
 * Writes the picture as a binary PPM, a text header followed by the raw RGB bytes.
 */
#include "host/Image.h"

#include <cstdio>

namespace korvane::test {

bool Image::savePpm(const std::string& path) const {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    return false;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", w, h);
  const size_t written = std::fwrite(pixels.data(), sizeof(Rgb), pixels.size(), file);
  // Closing flushes buffered data, so its result counts too.
  return std::fclose(file) == 0 && written == pixels.size();
}

}  // namespace korvane::test

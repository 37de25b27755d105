/*
 * Reads a rectangle of a drawable from the X server in one request and converts it pixel by pixel,
 * taking each colour's place from the masks the returned image carries.
 */
#include "support/ScreenGrab.h"

#include <X11/Xutil.h>

#include <memory>

namespace korvane::test {

namespace {

// The colour component of a pixel under mask, scaled to 8 bits.
uint8_t component(unsigned long pixel, unsigned long mask) {
  if (!mask) {
    return 0;
  }
  int shift = 0;
  // Ends only because a zero mask has returned above.
  while (!((mask >> shift) & 1ul)) {
    ++shift;
  }
  const unsigned long top = mask >> shift;
  // With mask 0xF800 the shift is 11 and top is 31, so a field of 16 gives 16 * 255 / 31 = 131.
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255ul / top);
}

}  // namespace

Picture grabPicture(Display* display, Drawable drawable, int x, int y, int width, int height) {
  // XDestroyImage is a macro, so the deleter has to wrap it.
  const auto destroy = [](XImage* i) { XDestroyImage(i); };
  const std::unique_ptr<XImage, decltype(destroy)> image(
      XGetImage(display, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                AllPlanes, ZPixmap),
      destroy);
  if (!image) {
    return {};
  }
  Picture picture(width, height);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image.get(), column, row);
      picture.at(column, row) = {component(pixel, image->red_mask), component(pixel, image->green_mask),
                                 component(pixel, image->blue_mask)};
    }
  }
  return picture;
}

}  // namespace korvane::test

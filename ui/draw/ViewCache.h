// The view's last picture, so that a frame draws again only the bands whose
// picture changed. Where the window's swap leaves its back buffer as drawn
// (a swap that copies), the target itself keeps the picture and nothing is
// copied. Elsewhere the back buffer holds nothing we can rely on after a
// swap, and the picture is kept in a framebuffer of its own, from which a
// frame copies back the bands it does not draw. A band is still drawn into
// the target (the window), not into the
// cache, and copied from there: a window's rows run the other way up from a
// framebuffer's, so edges that fall exactly between two pixels would land
// on other pixels if the cache were drawn into. Each band is a rectangle of
// rows that only its own drawing touches (drawn under a scissor).
// Interface thread only, with the view's OpenGL context current.
#pragma once

#include "ui/draw/PictureStore.h"

#include <glad/gl.h>

#include <cstddef>

class ViewCache {
 public:
  /// The three bands, top to bottom.
  enum Band : unsigned { Trace = 0, Spectrum = 1, Waterfall = 2 };
  static constexpr int kBands = 3;

  /// Makes nothing yet; every band starts invalid. keptTarget: the target
  /// keeps its pixels from one frame to the next, so that a band not drawn
  /// again is still there (a back buffer that a swap leaves as drawn, or a
  /// framebuffer object).
  explicit ViewCache(bool keptTarget = false) : keptTarget(keptTarget) {}
  ViewCache(const ViewCache&) = delete;
  ViewCache& operator=(const ViewCache&) = delete;

  /// Marks a band's picture as out of date: the next frame draws it again.
  void Invalidate(Band band) { invalid |= 1u << band; }
  /// Marks every band out of date.
  void InvalidateAll() { invalid = (1u << kBands) - 1u; }
  /// True when the band must be drawn again.
  bool Invalid(Band band) const { return (invalid & (1u << band)) != 0; }
  /// True when any band must be drawn again, or the window has a new size
  /// that its buffers may not have taken yet: the driver may resize them
  /// only at a later frame, with their contents lost, so the frames just
  /// after a new size are drawn whole.
  bool AnyInvalid() const { return invalid != 0 || settlingFrames > 0; }

  /// True when the key (what the pictures were drawn from besides the
  /// bands' own data: settings, colours) differs from the last key given,
  /// which it then replaces. A key longer than kKeyBytes always differs.
  bool KeyChanged(const void* key, std::size_t bytes);
  /// True when the key is the last key given.
  bool SameKey(const void* key, std::size_t bytes) const;

  /// Gives the framebuffer the size of a width x height view (none for a
  /// kept target); a new size invalidates every band. False when no
  /// framebuffer can be had (the caller then draws every band, every
  /// frame). Leaves target bound.
  bool Prepare(int width, int height, GLuint target);
  /// Copies rows y .. y + h - 1 (from the bottom) of the band's last picture
  /// into target, which stays bound (nothing to copy for a kept target).
  void Restore(int y, int h, GLuint target);
  /// Makes rows y .. y + h - 1 of the bound target the viewport and the
  /// scissor, cleared to black, for the band to be drawn; the band counts
  /// as up to date from here, so that its drawing can invalidate it again
  /// for the next frame (a picture that moves on by itself).
  void BeginBand(Band band, int y, int h);
  /// Makes rows y .. y + h - 1 of the bound target the viewport and their
  /// columns first .. end - 1 the scissor, cleared to black, for a part of
  /// a band to be drawn again; what is valid stays as it was.
  void BeginColumns(int y, int h, int first, int end);
  /// Ends a frame: while the size settles, every band is drawn again.
  void EndFrame();
  /// Ends the scissor and keeps rows y .. y + h - 1 of target as the band's
  /// picture (a kept target keeps them itself); target stays bound.
  void EndBand(int y, int h, GLuint target);

 private:
  static constexpr std::size_t kKeyBytes = 256;

  unsigned char key[kKeyBytes] = {};
  std::size_t keyBytes = 0;
  PictureStore store;  // the bands' pictures, unless the target keeps them
  int width = 0;
  int height = 0;
  bool keptTarget;
  bool sized = false;   // Prepare has seen width x height
  bool usable = false;  // the bands can be kept at this size
  int settlingFrames = 0;
  unsigned invalid = (1u << kBands) - 1u;
};

// The values under the pointer as the view shows them: a thin vertical
// cursor across the spectrum and waterfall bands and, beside the pointer, a
// few lines of text in the labels' font and outline, each line in
// its own colour (frequency and note grey, each channel's level in its
// colour, the pointer's height in the dB labels' red). The block sits on the
// side of the pointer where it fits, inside the band it is given.
// Interface thread only, with the view's OpenGL context current.
#pragma once

#include "ui/draw/FreeTypeFont.h"

#include <glm/glm.hpp>

class PointerReadOut {
 public:
  /// The colour of a line of the box.
  enum Ink { kText, kLeft, kRight, kLevel, kInkCount };
  static constexpr int kMaxLines = 5;

  /// Loads the four fonts from the bundle's font file at 12 pixels times
  /// scale; without the file the box stays empty but the cursor is drawn.
  PointerReadOut(const char* bundlePath, float scale, const glm::vec4& left, const glm::vec4& right);
  ~PointerReadOut() = default;

  PointerReadOut(const PointerReadOut&) = delete;
  PointerReadOut& operator=(const PointerReadOut&) = delete;
  PointerReadOut(PointerReadOut&&) = delete;
  PointerReadOut& operator=(PointerReadOut&&) = delete;

  /// True when the fonts' programs were built, where it has a font: without
  /// them the box shows no text.
  bool Ready() const {
    for (const FreeTypeFont& font : fonts) {
      if (fontTried && !font.QuadReady()) {
        return false;
      }
    }
    return true;
  }
  /// Empties the box.
  void Clear() { lineCount = 0; }
  /// Adds a line of text (cut to 31 characters) in an ink.
  void AddLine(Ink ink, const char* text);
  /// The lines of the last Draw (or since the last Clear).
  int LineCount() const { return lineCount; }
  const char* LineText(int i) const { return i >= 0 && i < lineCount ? lines[i].text : ""; }
  Ink LineInk(int i) const { return i >= 0 && i < lineCount ? lines[i].ink : kText; }

  /// Draws the cursor at column x from row 0 up to row top (OpenGL rows of
  /// the current framebuffer), then the box beside the pointer at (x, y),
  /// kept inside rows bandBottom .. bandTop - 1 and columns 0 .. width - 1.
  /// Leaves blending as it found it, the scissor test off.
  void Draw(int x, int y, int width, int top, int bandBottom, int bandTop);

  /// Columns first .. end - 1 of the framebuffer (none when end <= first).
  struct Columns {
    int first = 0;
    int end = 0;
  };
  /// The columns the last Draw's cursor covered.
  Columns CursorColumns() const { return cursorColumns; }
  /// The columns the last Draw's text may have touched, its glyphs'
  /// bearings and outlines included (none when it drew no text).
  Columns TextColumns() const { return textColumns; }

 private:
  struct Line {
    Ink ink;
    char text[32];
  };

  FreeTypeFont fonts[kInkCount];
  bool fontTried = false;  // the bundle named a font file: the fonts were loaded from it
  const float scale;
  const int labelSize;  // pixels
  Line lines[kMaxLines];
  int lineCount;
  Columns cursorColumns;
  Columns textColumns;
};

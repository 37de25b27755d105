// Single-line text labels drawn from an outline font: every character code
// 1 to 127 is rasterised once into an RGBA texture of its own (body in the
// fill colour over a thin stroked border), and strings are drawn as one
// textured quad per character. No FreeType object outlives a load.
// Interface thread only, with the view's OpenGL context current.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <glad/gl.h>
#include <glm/glm.hpp>

class FreeTypeFont {
 public:
  /// One character's texture and metrics, in pixels; y grows upwards.
  struct Glyph {
    GLuint texture = 0;      // 0: nothing to draw
    glm::vec3 size{0.0f};    // (width, height, 1)
    glm::vec3 offset{0.0f};  // (left edge, bottom edge, 0) from the pen
    float advance = 0.0f;    // horizontal pen advance
  };

  /// Empty font; touches no OpenGL state.
  FreeTypeFont();
  /// Releases the glyph textures and the quad.
  ~FreeTypeFont();

  FreeTypeFont(const FreeTypeFont&) = delete;
  FreeTypeFont& operator=(const FreeTypeFont&) = delete;
  FreeTypeFont(FreeTypeFont&&) = delete;
  FreeTypeFont& operator=(FreeTypeFont&&) = delete;

  /// Builds the textured-quad program, buffer and vertex array.
  void InitQuad();
  /// Deletes what InitQuad made.
  void DeleteQuad();
  /// Deletes every glyph texture and empties the records.
  void Free();
  /// (Re)loads the font at pixelSize; on failure prints why and stays unloaded.
  void LoadOutline(const FT_Open_Args* args, unsigned pixelSize, const glm::vec4& fill,
                   const glm::vec4& border, float thickness);
  /// Rasterises one character into its record; leaves it empty on failure.
  void LoadCharacter(FT_Library library, FT_Face face, unsigned char code, const glm::vec4& fill,
                     const glm::vec4& border, float thickness);
  /// Formats and draws a string with the left end at x and the deepest
  /// descender's lowest pixel row at y (pixels from the viewport's corner).
  void Printf(double x, double y, const char* format, ...) __attribute__((format(printf, 4, 5)));
  /// Formats a string and returns its width in pixels without drawing it.
  float PrintfAdvance(const char* format, ...) __attribute__((format(printf, 2, 3)));

  /// True once glyph records and textures exist.
  bool Loaded() const { return loaded; }
  /// True once the quad program, buffer and vertex array exist.
  bool QuadReady() const { return quadReady; }
  /// The record of a character code; codes 128 to 255 read as an empty record.
  const Glyph& GetGlyph(unsigned char code) const;
  /// Smallest bottom edge over all loaded glyphs (0 or negative), pixels.
  float LowestGlyphBottom() const { return lowestGlyphBottom; }
  /// The most recently formatted string.
  const char* Text() const { return textBuffer; }

 private:
  void DrawText(double x, double y);
  float TextAdvance() const;

  bool loaded;
  bool quadReady;
  Glyph glyphs[128];
  GLuint program;
  GLuint quadBuffer;
  GLuint quadVertexArray;
  GLint mvpLocation;
  GLint samplerLocation;
  float lowestGlyphBottom;  // pixels
  char textBuffer[1024];
};

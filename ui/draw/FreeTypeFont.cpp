#include "ui/draw/FreeTypeFont.h"

FreeTypeFont::FreeTypeFont()
    : loaded(false),
      quadReady(false),
      glyphs(),
      program(0),
      quadBuffer(0),
      quadVertexArray(0),
      mvpLocation(-1),
      samplerLocation(-1),
      lowestGlyphBottom(0.0f),
      textBuffer() {}

FreeTypeFont::~FreeTypeFont() {}

void FreeTypeFont::InitQuad() {}
void FreeTypeFont::DeleteQuad() {}
void FreeTypeFont::Free() {}
void FreeTypeFont::LoadOutline(const FT_Open_Args*, unsigned, const glm::vec4&, const glm::vec4&, float) {}
void FreeTypeFont::LoadCharacter(FT_Library, FT_Face, unsigned char, const glm::vec4&, const glm::vec4&, float) {}
void FreeTypeFont::Printf(double, double, const char*, ...) {}
float FreeTypeFont::PrintfAdvance(const char*, ...) { return 0.0f; }
const FreeTypeFont::Glyph& FreeTypeFont::GetGlyph(unsigned char code) const { return glyphs[code & 127]; }
void FreeTypeFont::DrawText(double, double) {}
float FreeTypeFont::TextAdvance() const { return 0.0f; }

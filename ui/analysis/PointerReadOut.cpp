#include "ui/analysis/PointerReadOut.h"

#include "ui/draw/LabelFont.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The labels' fills and outlines: grey text as the frequency labels, red as
// the dB labels; each channel's ink is its colour over a dark outline of it.
const glm::vec4 kTextFill(0.6f, 0.6f, 0.6f, 1.0f);
const glm::vec4 kTextBorder(0.25f, 0.25f, 0.25f, 1.0f);
const glm::vec4 kLevelFill(0.6f, 0.15f, 0.15f, 1.0f);
const glm::vec4 kLevelBorder(0.25f, 0.0625f, 0.0625f, 1.0f);
const glm::vec4 kCursor(0.75f, 0.75f, 0.5f, 1.0f);  // pale yellow: no grid line is yellow

constexpr int kBaseLabelSize = 12;  // pixels at scale 1, as the grid's labels
constexpr float kGap = 8.0f;        // pixels between the pointer and the box, at scale 1
constexpr float kPad = 3.0f;        // pixels inside the box, at scale 1
constexpr float kLineGap = 2.0f;    // pixels between lines, at scale 1

// Fills a rectangle of the framebuffer with one colour (no blending).
void FillRect(int x, int y, int w, int h, const glm::vec4& colour) {
  if (w <= 0 || h <= 0) {
    return;
  }
  glScissor(x, y, w, h);
  glClearColor(colour.r, colour.g, colour.b, colour.a);
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

PointerReadOut::PointerReadOut(const char* bundlePath, float s, const glm::vec4& left, const glm::vec4& right)
    : scale(s > 0.0f ? s : 1.0f),
      labelSize(std::max(1, static_cast<int>(std::lround(kBaseLabelSize * scale)))),
      lines(),
      lineCount(0) {
  char path[1024];
  const int length =
      bundlePath != nullptr ? std::snprintf(path, sizeof path, "%s/%s", bundlePath, kLabelFontFileName) : -1;
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
    return;  // no labels, as for the grid
  }
  FT_Open_Args args{};
  args.flags = FT_OPEN_PATHNAME;
  args.pathname = path;
  const float thickness = 0.25f * scale;
  const glm::vec4 leftBorder(left.r * 0.25f, left.g * 0.25f, left.b * 0.25f, 1.0f);
  const glm::vec4 rightBorder(right.r * 0.25f, right.g * 0.25f, right.b * 0.25f, 1.0f);
  const auto size = static_cast<unsigned>(labelSize);
  fontTried = true;
  fonts[kText].LoadOutline(&args, size, kTextFill, kTextBorder, thickness);
  fonts[kLeft].LoadOutline(&args, size, left, leftBorder, thickness);
  fonts[kRight].LoadOutline(&args, size, right, rightBorder, thickness);
  fonts[kLevel].LoadOutline(&args, size, kLevelFill, kLevelBorder, thickness);
}

void PointerReadOut::AddLine(Ink ink, const char* text) {
  if (lineCount >= kMaxLines || ink < 0 || ink >= kInkCount) {
    return;
  }
  Line& line = lines[lineCount++];
  line.ink = ink;
  std::snprintf(line.text, sizeof line.text, "%s", text);
}

void PointerReadOut::Draw(int x, int y, int width, int top, int bandBottom, int bandTop) {
  GLboolean blending = GL_FALSE;
  glGetBooleanv(GL_BLEND, &blending);
  glDisable(GL_BLEND);
  glEnable(GL_SCISSOR_TEST);

  // The cursor: one column (a few at larger scales) through both bands.
  const int cursorWidth = std::max(1, static_cast<int>(std::lround(scale)));
  FillRect(x - cursorWidth / 2, 0, cursorWidth, top, kCursor);
  cursorColumns = {x - cursorWidth / 2, x - cursorWidth / 2 + cursorWidth};
  textColumns = {};

  float textWidth = 0.0f;
  for (int i = 0; i < lineCount; ++i) {
    textWidth = std::max(textWidth, fonts[lines[i].ink].PrintfAdvance("%s", lines[i].text));
  }
  const int gap = static_cast<int>(std::lround(kGap * scale));
  const int pad = static_cast<int>(std::lround(kPad * scale));
  const int lineHeight = labelSize + static_cast<int>(std::lround(kLineGap * scale));
  const int boxWidth = static_cast<int>(std::ceil(textWidth)) + 2 * pad;
  const int boxHeight = lineCount * lineHeight + 2 * pad;
  if (lineCount == 0 || textWidth <= 0.0f) {
    glDisable(GL_SCISSOR_TEST);
    if (blending) glEnable(GL_BLEND);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    return;
  }

  // Right of the pointer unless that runs past the edge, then left of it.
  int left = x + gap;
  if (left + boxWidth > width) {
    left = x - gap - boxWidth;
  }
  left = std::max(left, 0);
  // Below the pointer unless that leaves the band, then above it; kept
  // inside the band either way.
  int bottom = y - gap - boxHeight;
  if (bottom < bandBottom) {
    bottom = y + gap;
  }
  bottom = std::min(bottom, bandTop - boxHeight);
  bottom = std::max(bottom, bandBottom);
  glDisable(GL_SCISSOR_TEST);
  // A glyph may reach past its advance or before its pen position (its
  // bearing, its outline): a label's height on either side covers both.
  textColumns = {left - labelSize, left + boxWidth + labelSize};

  // Text only, no box, so it hides no more of the view than its letters;
  // their outline darkens what lies under them (ordinary alpha blending),
  // so they stay legible over the curves and lines. The additive blending
  // of the bands comes back afterwards.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (int i = 0; i < lineCount; ++i) {
    const int rowBottom = bottom + boxHeight - pad - (i + 1) * lineHeight;
    fonts[lines[i].ink].Printf(left + pad, rowBottom, "%s", lines[i].text);
  }
  glBlendFunc(GL_ONE, GL_ONE);
  if (!blending) glDisable(GL_BLEND);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

#include "ui/draw/Grid.h"

#include "common/Levels.h"

#include "ui/draw/GraphSupport.h"
#include "ui/draw/LabelFont.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>

// Each entry gives the largest span it serves, its first line in the linear buffer and the step
// between lines in Hz. Nine lines belong to an entry, so firstLine rises by 9, and the spans must
// stay ascending because ChooseLinearRange takes the first that fits.
const LinearRange linearRanges[7] = {
    {1001.0f, 0, 100.0f},       // the narrowest span the interface allows, 1000 Hz, falls here
    {2000.0f, 9, 200.0f},       //
    {5000.0f, 18, 500.0f},      //
    {10000.0f, 27, 1000.0f},    //
    {20000.0f, 36, 2000.0f},    //
    {50000.0f, 45, 5000.0f},    //
    {100000.0f, 54, 10000.0f},  // never compared: every wider span uses it
};

namespace {

const char* const lineVertexSource = R"(#version 330 core
layout(location = 0) in vec2 a_xy;
uniform mat4 projection;
void main() {
  gl_Position = projection * vec4(a_xy, 0.0, 1.0);
}
)";

const char* const lineFragmentSource = R"(#version 330 core
uniform vec4 color;
layout(location = 0) out vec4 f_color;
void main() {
  f_color = color;
}
)";

// The dB buffer's groups: lines per group and the first line of each. The
// finest two serve ranges too narrow for 3 dB to put two lines inside.
constexpr int dBGroupCount = 6;
constexpr float dBGroupSteps[dBGroupCount] = {24.0f, 12.0f, 6.0f, 3.0f, 1.0f, 0.5f};
constexpr int dBGroupStarts[dBGroupCount] = {0, 8, 24, 55, 116, 297};
constexpr int dBGroupLines[dBGroupCount] = {8, 16, 31, 61, 181, 361};
constexpr int dBLineCount = 658;
// Four decades, three times eight subdivisions and 20 kHz: 4 + 24 + 1.
constexpr int logLineCount = 29;
constexpr int linearLineCount = 63;

// Makes a static buffer of vertexCount (x, y) vertices filled by fill(v),
// with its vertex array: attribute 0 = two floats per vertex.
template <typename Fill>
void StaticLines(GLuint& buffer, GLuint& vertexArray, int vertexCount, Fill fill) {
  glGenBuffers(1, &buffer);
  FloatStorage(buffer, 2 * vertexCount, GL_STATIC_DRAW);
  WriteFloats(buffer, 2 * vertexCount, fill);
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  // The vertex array records whichever buffer is bound to GL_ARRAY_BUFFER at this call;
  // FloatStorage and WriteFloats have left the new one bound.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  glBindVertexArray(0);
}

// True when the pixels drawn into the draw framebuffer target copy into an
// RGBA8 store and back unchanged: one sample, unsigned normalised colour of
// at most 8 bits a component, read from the buffer drawn into, and no sRGB
// conversion on the way (a window is often sRGB-capable, but converts only
// with GL_FRAMEBUFFER_SRGB on).
// Leaves target bound for drawing and the read binding changed.
bool CopiesExactly(GLuint target) {
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
  GLint drawBuffer = GL_NONE;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  // GL_READ_BUFFER belongs to the framebuffer bound for reading, so target has to be bound there
  // before the question. KeepPicture restores the earlier binding, also after a false result.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
  GLint readBuffer = GL_NONE;
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  if (samples != 0 || drawBuffer == GL_NONE || drawBuffer != readBuffer) {
    return false;
  }
  // The window's buffers are named by side when asked about.
  GLenum attachment = static_cast<GLenum>(drawBuffer);
  if (attachment == GL_BACK) {
    attachment = GL_BACK_LEFT;
  } else if (attachment == GL_FRONT) {
    attachment = GL_FRONT_LEFT;
  }
  auto parameter = [attachment](GLenum name) {
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, name, &value);
    return value;
  };
  // The type comes first: without an attachment the other queries are not valid, and || stops
  // before them.
  if (parameter(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == GL_NONE ||
      parameter(GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) != GL_UNSIGNED_NORMALIZED ||
      (parameter(GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING) != GL_LINEAR &&
       glIsEnabled(GL_FRAMEBUFFER_SRGB))) {
    return false;
  }
  for (GLenum size : {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                      GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE}) {
    if (parameter(size) > 8) {
      return false;
    }
  }
  return true;
}

// One line: vertices 2i and 2i + 1.
void PutLine(float* v, std::ptrdiff_t i, float x0, float y0, float x1, float y1) {
  v[4 * i] = x0;
  v[4 * i + 1] = y0;
  v[4 * i + 2] = x1;
  v[4 * i + 3] = y1;
}

}  // namespace

Grid::Grid(int N, float rate, const char* bundlePath, float factor)
    : program(lineVertexSource, lineFragmentSource, "Grid"),
      borderBuffer(0),
      logBuffer(0),
      dBBuffer(0),
      linearBuffer(0),
      borderVertexArray(0),
      logVertexArray(0),
      dBVertexArray(0),
      linearVertexArray(0),
      viewport(),
      fftSize(N),
      logarithmic(false),
      upperLimit(kdBCeiling),
      lowerLimit(kdBFloor),
      viewWidth(1.0f),
      sampleRate(rate),
      borderColor(0.75f, 0.75f, 0.75f, 1.0f),
      majorColor(0.5f, 0.5f, 0.5f, 1.0f),
      minorColor(0.25f, 0.25f, 0.25f, 1.0f),
      dBColor(0.6f, 0.15f, 0.15f, 1.0f),
      frequencyFont(),
      dBLabelFont(),
      scale(std::isfinite(factor) && factor > 0.0f ? factor : 1.0f),
      labelSize(std::max(1, static_cast<int>(std::lround(12.0f * scale)))),
      fontPath(),
      picture(),
      keptSetting(),
      kept(Kept::Nothing),
      settling(0) {
  ProgramLoad();
  InitializeBorder();
  InitializeLinear();
  InitializeLog();
  InitializedB();

  // A bundle path of any length the system allows; without one the labels stay away.
  if (bundlePath == nullptr) {
    std::puts("Grid: Error, no bundle path for the font.");
    std::fflush(stdout);
    return;
  }
  fontPath = std::string(bundlePath) + "/" + kLabelFontFileName;
  FT_Open_Args args{};
  args.flags = FT_OPEN_PATHNAME;
  args.pathname = fontPath.data();

  frequencyFont.LoadOutline(&args, static_cast<unsigned>(labelSize), glm::vec4(0.6f, 0.6f, 0.6f, 1.0f),
                            glm::vec4(0.25f, 0.25f, 0.25f, 1.0f), 0.25f * scale);
  dBLabelFont.LoadOutline(&args, static_cast<unsigned>(labelSize), dBColor,
                          glm::vec4(0.25f, 0.0625f, 0.0625f, 1.0f), 0.25f * scale);
}

Grid::~Grid() {
  glDeleteBuffers(1, &logBuffer);
  glDeleteBuffers(1, &dBBuffer);
  glDeleteBuffers(1, &borderBuffer);
  glDeleteBuffers(1, &linearBuffer);
  glDeleteVertexArrays(1, &logVertexArray);
  glDeleteVertexArrays(1, &dBVertexArray);
  glDeleteVertexArrays(1, &borderVertexArray);
  glDeleteVertexArrays(1, &linearVertexArray);
  // The fonts go with the members, the dB-label font first.
}

// The three setters need no reset of kept: Current copies their values into the Setting that Draw
// compares, so a change leads to a fresh drawing by itself.
void Grid::SetFrequency(bool log) { logarithmic = log; }

void Grid::SetLimits(float upper, float lower) {
  upperLimit = upper;
  lowerLimit = lower;
}

void Grid::SetViewWidth(float width) { viewWidth = width; }

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

void Grid::ProgramLoad() {
  // A picture made with the old program must not be given again. Nothing also makes the next Draw
  // count as a move, so the settling frames start over; the Initialize methods reset kept for the
  // same reason.
  kept = Kept::Nothing;
  program.Load();
}

void Grid::ProgramDestroy() {
  kept = Kept::Nothing;
  program.Destroy();
}

void Grid::InitializeBorder() {
  kept = Kept::Nothing;
  StaticLines(borderBuffer, borderVertexArray, 4, [](float* v) {
    const float corners[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    for (int i = 0; i < 8; ++i) {
      v[i] = corners[i];
    }
  });
}

void Grid::InitializeLinear() {
  kept = Kept::Nothing;
  StaticLines(linearBuffer, linearVertexArray, 2 * linearLineCount, [](float* v) {
    for (const LinearRange& range : linearRanges) {
      for (int k = 1; k <= 9; ++k) {
        const float x = static_cast<float>(k) * range.step;  // Hz
        PutLine(v, range.firstLine + k - 1, x, 0.0f, x, 1.0f);
      }
    }
  });
}

void Grid::InitializeLog() {
  kept = Kept::Nothing;
  StaticLines(logBuffer, logVertexArray, 2 * logLineCount, [this](float* v) {
    int line = 0;
    auto put = [&](float f) {
      // The position depends on sampleRate and fftSize, so these vertices fit only the values the
      // buffer was filled with.
      const float x = x_LogDisplacement(f);
      PutLine(v, line++, x, 0.0f, x, 1.0f);
    };
    // The decades go in first because DrawLogFrequency colours vertices 0 to 7 as major lines and
    // the 50 after them as minor ones.
    for (int e = 1; e <= 4; ++e) {
      put(std::pow(10.0f, static_cast<float>(e)));  // the decades
    }
    for (int e = 1; e <= 3; ++e) {
      for (int k = 2; k <= 9; ++k) {
        put(static_cast<float>(k) * std::pow(10.0f, static_cast<float>(e)));
      }
    }
    put(20000.0f);
  });
}

void Grid::InitializedB() {
  kept = Kept::Nothing;
  StaticLines(dBBuffer, dBVertexArray, 2 * dBLineCount, [](float* v) {
    for (int g = 0; g < dBGroupCount; ++g) {
      for (int i = 0; i < dBGroupLines[g]; ++i) {
        const float value = static_cast<float>(-i) * dBGroupSteps[g];  // dB
        PutLine(v, dBGroupStarts[g] + i, 0.0f, value, 1.0f, value);
      }
    }
  });
}

// ---------------------------------------------------------------------------
// Mappings
// ---------------------------------------------------------------------------

float Grid::x_LogDisplacement(float f) {
  const float binWidth = sampleRate / static_cast<float>(fftSize);  // Hz
  const float r = 0.6931472f / std::log(static_cast<float>(fftSize) * 0.5f);
  // c is the share of the width given to the first bin and equals ln 2 / ln fftSize, as wide as
  // each octave above it. With 4096 points it is 1 / 12, and the 11 octaves up to half the sample
  // rate fill the other 11 / 12. Both branches give c at f = binWidth, so there is no jump.
  // fftSize must be above 2, or the logarithm is not positive.
  const float c = r / (1.0f + r);
  if (f < binWidth) {
    return c * f / binWidth;  // the first bin is a linear ramp
  }
  return (1.0f - c) * std::log(f / binWidth) / std::log(0.5f * sampleRate / binWidth) + c;
}

float Grid::x_LinearDisplacement(float f) { return f / (viewWidth * sampleRate * 0.5f); }

// 0 at the lower limit and 1 at the upper: with limits 0 and -180, -45 gives 0.75.
float Grid::y_dBDisplacement(float v) { return (v - lowerLimit) / (upperLimit - lowerLimit); }

Grid::dBLines Grid::ChoosedBLines(float upper, float lower) {
  dBLines lines;
  const float range = upper - lower;
  if (!std::isfinite(upper) || !std::isfinite(lower) || !std::isfinite(range) || range == 0.0f) {
    return lines;
  }
  const float q = range / 7.5f;
  int group = 3;
  if (range < 3.0f) {
    group = 5;  // from the narrowest drawn range, 2 dB: three lines inside
  } else if (range <= 6.0f) {
    group = 4;  // two or more inside, where 3 dB may leave one
  } else if (q < 3.0f) {
    group = 3;
  } else if (q < 6.0f) {
    group = 2;
  } else if (q < 12.0f) {
    group = 1;
  } else {
    group = 0;
  }
  lines.step = dBGroupSteps[group];
  lines.groupStart = dBGroupStarts[group];

  // Line i of a group lies at -i * step. The limits come unchecked from
  // saved or received settings, so both ends are kept inside the group
  // (and the float is clamped before it becomes an integer).
  const float maxIndex = static_cast<float>(dBGroupLines[group] - 1);
  const float first = std::ceil(-upper / lines.step);
  const float last = std::floor(-lower / lines.step);
  if (first > last || last < 0.0f || first > maxIndex) {
    return lines;
  }
  lines.first = static_cast<int>(std::fmax(first, 0.0f));
  const int lastIndex = static_cast<int>(std::fmin(last, maxIndex));
  lines.count = lastIndex - lines.first + 1;
  return lines;
}

int Grid::ChooseLinearRange(float span) {
  // Picks the narrowest entry that holds the span: 3000 Hz passes over 1001 and 2000 and takes
  // entry 2, with a step of 500. A NaN span fails each comparison and ends at entry 6.
  for (int entry = 0; entry < 5; ++entry) {
    if (linearRanges[entry].largestSpan >= span) {
      return entry;
    }
  }
  return span <= 50000.0f ? 5 : 6;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void Grid::Draw() {
  const Setting now = Current();
  std::copy(std::begin(now.viewport), std::end(now.viewport), std::begin(viewport));
  const bool same = kept != Kept::Nothing && now == keptSetting;
  if (same && kept == Kept::Picture) {
    // Under the band's scissor, over black: the very pixels drawing would give.
    GivePicture(now.target);
    return;
  }
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  DrawGrid();
  // Refused for this same setting before, so the checks and the copy are not tried again each
  // frame.
  if (same && kept == Kept::Refused) {
    return;
  }
  if (!same) {
    const bool moved =
        kept == Kept::Nothing || now.target != keptSetting.target ||
        !std::equal(std::begin(now.viewport), std::end(now.viewport), std::begin(keptSetting.viewport));
    // A new target or viewport waits kWindowSettlingFrames draws before a copy; a change of limits
    // or scale alone is copied at once. If the constant were 2, two calls would only draw and the
    // third would draw and take the picture.
    settling = moved ? kWindowSettlingFrames : 0;
    keptSetting = now;
  }
  if (settling > 0) {
    --settling;
    kept = Kept::Settling;
    return;
  }
  kept = KeepPicture(now, readFramebuffer) ? Kept::Picture : Kept::Refused;
}

// Gathers what decides the grid's pixels: where it draws, the scissor, blending and sRGB state,
// and the values from the setters. Something new that alters the picture has to be added here, or
// Draw gives an outdated one.
Grid::Setting Grid::Current() const {
  Setting s{};
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.target);
  s.scissorOn = glIsEnabled(GL_SCISSOR_TEST);
  glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
  s.blendOn = glIsEnabled(GL_BLEND);
  s.srgbOn = glIsEnabled(GL_FRAMEBUFFER_SRGB);
  const GLenum blend[6] = {GL_BLEND_SRC_RGB,   GL_BLEND_DST_RGB,      GL_BLEND_SRC_ALPHA,
                           GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};
  for (int i = 0; i < 6; ++i) {
    glGetIntegerv(blend[i], &s.blend[i]);
  }
  s.logarithmic = logarithmic ? 1 : 0;
  // Compared as bits, a NaN limit equals itself, while as floats it would differ each frame and
  // the picture would never be reused.
  s.upperLimit = std::bit_cast<std::uint32_t>(upperLimit);
  s.lowerLimit = std::bit_cast<std::uint32_t>(lowerLimit);
  s.viewWidth = std::bit_cast<std::uint32_t>(viewWidth);
  return s;
}

// Shows the grid again without changing kept, keptSetting or settling, so the next Draw decides as
// if this call had not been made.
void Grid::Redraw() {
  Setting now = Current();
  std::copy(std::begin(now.viewport), std::end(now.viewport), std::begin(viewport));
  // The kept picture holds every pixel of its viewport; a narrower scissor
  // only leaves some of them out.
  std::copy(std::begin(keptSetting.scissor), std::end(keptSetting.scissor), std::begin(now.scissor));
  now.scissorOn = keptSetting.scissorOn;
  if (kept == Kept::Picture && now == keptSetting) {
    GivePicture(now.target);
    return;
  }
  DrawGrid();
}

void Grid::GivePicture(GLint target) {
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  // The member viewport places the copy, so Draw and Redraw fill it before they call this.
  picture.Give(static_cast<GLuint>(target), 0, 0, viewport[2], viewport[3], viewport[0], viewport[1]);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
}

bool Grid::KeepPicture(const Setting& drawn, GLint readFramebuffer) {
  const auto target = static_cast<GLuint>(drawn.target);
  const bool keeps = CopiesExactly(target) && picture.Resize(drawn.viewport[2], drawn.viewport[3]);
  if (keeps) {
    if (drawn.scissorOn != 0) {
      // The scissor box is measured in the target, but the copy starts at the picture's 0, 0,
      // where that box would cut off the wrong pixels.
      glDisable(GL_SCISSOR_TEST);
    }
    picture.Take(target, drawn.viewport[0], drawn.viewport[1], drawn.viewport[2], drawn.viewport[3], 0, 0);
    if (drawn.scissorOn != 0) {
      glEnable(GL_SCISSOR_TEST);
    }
  }
  // Needed on failure as well, since CopiesExactly has already changed the read binding.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  return keeps;
}

void Grid::DrawGrid() {
  DrawBorder();
  Draw_dB();
  if (logarithmic) {
    DrawLogFrequency();
  } else {
    DrawLinearFrequency();
  }
  // One release covers all the steps. Each step binds its own program and vertex array before its
  // lines, so it does not depend on what the labels before it left bound.
  glBindVertexArray(0);
  glUseProgram(0);
}

void Grid::DrawBorder() {
  program.Use(GraphProjection(1.0f, 1.0f, 0.0f));  // the unit square onto the viewport
  glBindVertexArray(borderVertexArray);
  program.SetColor(borderColor);
  glLineWidth(3.0f * scale);
  glDrawArrays(GL_LINE_LOOP, 0, 4);
}

void Grid::Draw_dB() {
  const float U = upperLimit;
  const float L = lowerLimit;
  const dBLines lines = ChoosedBLines(U, L);
  if (lines.count <= 0) {
    return;
  }
  program.Use(GraphProjection(1.0f, U, L));
  glBindVertexArray(dBVertexArray);
  program.SetColor(dBColor);
  glLineWidth(1.0f * scale);
  glDrawArrays(GL_LINES, 2 * (lines.groupStart + lines.first), 2 * lines.count);

  for (int i = lines.first; i < lines.first + lines.count; ++i) {
    // Formed from the integer -i so that the top line reads "0", not "-0".
    Draw_dBText(static_cast<float>(-i) * lines.step);
  }
}

void Grid::Draw_dBText(float v) {
  const double height = static_cast<double>(viewport[3]);
  const double margin = 2.0 * static_cast<double>(scale);  // pixels from the line
  const double y = std::floor(height * static_cast<double>(y_dBDisplacement(v)));
  // Whole decibels as they are, the half steps of the finest lines with their half.
  if (std::floor(v) == v) {
    dBLabelFont.Printf(margin, y, "%.0f", static_cast<double>(v));
  } else {
    dBLabelFont.Printf(margin, y, "%.1f", static_cast<double>(v));
  }
}

void Grid::DrawLogFrequency() {
  const float W = viewWidth;
  program.Use(GraphProjection(W, 1.0f, 0.0f));
  glBindVertexArray(logVertexArray);
  glLineWidth(1.0f * scale);
  program.SetColor(majorColor);
  glDrawArrays(GL_LINES, 0, 8);  // the four decades
  program.SetColor(minorColor);
  glDrawArrays(GL_LINES, 8, 50);  // their subdivisions and 20 kHz

  DrawLogFrequencyText(10.0f, "10");
  DrawLogFrequencyText(100.0f, "100");
  DrawLogFrequencyText(1000.0f, "1k");
  DrawLogFrequencyText(10000.0f, "10k");
}

void Grid::DrawLogFrequencyText(float f, const char* text) {
  const double width = static_cast<double>(viewport[2]);
  const double height = static_cast<double>(viewport[3]);
  const double margin = 2.0 * static_cast<double>(scale);  // pixels from the line and the top edge
  frequencyFont.Printf(std::floor(width * static_cast<double>(x_LogDisplacement(f))) + margin,
                       (height - labelSize) - margin, "%s", text);
}

void Grid::DrawLinearFrequency() {
  const float span = viewWidth * sampleRate * 0.5f;  // Hz
  // With viewWidth 0.5 and a rate of 48000 the span is 12000 Hz, which takes entry 4: lines every
  // 2000 Hz from vertex 72, labels from 2.0k to 10.0k. The label loop stops at k = 6, where x
  // reaches 1; lines beyond the right edge are clipped.
  const LinearRange& range = linearRanges[ChooseLinearRange(span)];
  program.Use(GraphProjection(span, 1.0f, 0.0f));
  glBindVertexArray(linearVertexArray);
  program.SetColor(majorColor);
  glLineWidth(1.0f * scale);
  glDrawArrays(GL_LINES, 2 * range.firstLine, 18);

  const double width = static_cast<double>(viewport[2]);
  const double height = static_cast<double>(viewport[3]);
  const double margin = 2.0 * static_cast<double>(scale);  // pixels from the line and the top edge
  for (int k = 1; k <= 9; ++k) {
    const float f = static_cast<float>(k) * range.step;  // Hz
    const float x = x_LinearDisplacement(f);
    // A span that is not a positive number shows no labels.
    if (!(x < 1.0f)) {
      break;
    }
    frequencyFont.Printf(std::floor(width * static_cast<double>(x)) + margin, (height - labelSize) - margin,
                         "%.1fk", static_cast<double>(f) / 1000.0);
  }
}

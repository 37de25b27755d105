#include "ui/analysis/Waterfall.h"

#include "ui/analysis/BinPositions.h"
#include "ui/draw/GraphSupport.h"
#include "ui/draw/ShaderLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const char* const waterfallVertexSource = R"(#version 330 core
layout(location = 0) in float a_vertex_x;
layout(location = 1) in float a_vertex_y;
layout(location = 2) in float a_v;
uniform mat4 mvp;
out float axis;
out float v;
void main() {
  gl_Position = mvp * vec4(a_vertex_x, a_vertex_y, 0.0, 1.0);
  axis = a_vertex_x;
  v = a_v;
}
)";

// On the linear axis a fragment samples at its place on the axis itself
// where its pixel column covers no bin; where it covers bins, it shows the
// strongest of them, per channel, as the spectrum's curve does (a tone
// whose energy lies in one bin must not fall between two pixels' samples).
// The row is the one the fragment lies in.
const char* const linearFragmentSource = R"(#version 330 core
in float axis;
in float v;
uniform sampler2D s_texture;
uniform int first_column;
uniform float axis_per_pixel;
uniform vec4 color_l;
uniform vec4 color_r;
layout(location = 0) out vec4 outColor;
void main() {
  vec4 t = texture(s_texture, vec2(axis, v));
  ivec2 size = textureSize(s_texture, 0);
  float bins = float(size.x - 1);
  float column = floor(gl_FragCoord.x) - float(first_column);
  int first = int(ceil(column * axis_per_pixel * bins));
  int last = min(int(ceil((column + 1.0) * axis_per_pixel * bins)) - 1, size.x - 1);
  if (last >= first) {
    int row = clamp(int(v * float(size.y)), 0, size.y - 1);
    vec2 strongest = vec2(0.0);
    for (int k = first; k <= last; ++k) {
      strongest = max(strongest, texelFetch(s_texture, ivec2(k, row), 0).rg);
    }
    t.rg = strongest;
  }
  outColor = vec4(color_l.rgb * t.r + color_r.rgb * t.g, 1.0);
}
)";

// On the logarithmic axis a fragment's pixel column has its entry in the
// column table (FillColumnTable), worked out once per column: the texture
// coordinate across where it samples when it covers no bin, and the first
// and last bin it covers, whose strongest level it shows otherwise.
const char* const logarithmicFragmentSource = R"(#version 330 core
in float v;
uniform sampler2D s_texture;
uniform sampler2D column_u;
uniform int first_column;
uniform vec4 color_l;
uniform vec4 color_r;
layout(location = 0) out vec4 outColor;
void main() {
  int end = textureSize(column_u, 0).x - 1;
  vec3 entry = texelFetch(column_u, ivec2(clamp(int(gl_FragCoord.x) - first_column, 0, end), 0), 0).rgb;
  vec4 t = texture(s_texture, vec2(entry.r, v));
  int first = int(entry.g);
  int last = int(entry.b);
  if (last >= first) {
    ivec2 size = textureSize(s_texture, 0);
    int row = clamp(int(v * float(size.y)), 0, size.y - 1);
    vec2 strongest = vec2(0.0);
    for (int k = first; k <= last; ++k) {
      strongest = max(strongest, texelFetch(s_texture, ivec2(k, row), 0).rg);
    }
    t.rg = strongest;
  }
  outColor = vec4(color_l.rgb * t.r + color_r.rgb * t.g, 1.0);
}
)";

// Where on the textures' width the pixel column whose centre is at x on the
// logarithmic axis samples: between the two bins whose places (BinPosition)
// enclose x, as far between their texels as x is between their places;
// below bin 1, linearly from bin 0.
float ColumnU(float x, int columns) {
  const float last = static_cast<float>(columns - 1);
  const float d = BinPosition(1, columns, true);
  if (x < d) {
    return x / d / last;
  }
  // The bin just left of x: a first guess from the inverse of the axis,
  // then moved until its place and the next enclose x.
  const float logCount = std::log(static_cast<float>(columns));
  const float guess = std::floor(std::exp((x - d) / (1.0f - d) * logCount));
  int k = std::clamp(std::isfinite(guess) ? static_cast<int>(std::min(guess, last)) : 1, 1, columns - 2);
  while (k > 1 && x < BinPosition(k, columns, true)) {
    --k;
  }
  while (k < columns - 2 && x >= BinPosition(k + 1, columns, true)) {
    ++k;
  }
  const float x0 = BinPosition(k, columns, true);
  const float x1 = BinPosition(k + 1, columns, true);
  return (static_cast<float>(k) + std::clamp((x - x0) / (x1 - x0), 0.0f, 1.0f)) / last;
}

// Texels across per pixel from which the linear axis draws with the
// minifying filter only: one, and a margin for the rounding of each
// fragment's derivatives.
constexpr float kMinifiedTexelsPerPixel = 1.01f;

// A black RG8 image of columns x lines, its rows padded for any unpack
// alignment (OpenGL 3.3 cannot clear a texture without a framebuffer).
std::vector<std::uint8_t> BlackImage(int columns, int lines) {
  const size_t row = (2 * static_cast<size_t>(columns) + 7) & ~static_cast<size_t>(7);
  return std::vector<std::uint8_t>(row * static_cast<size_t>(lines), 0);
}

}  // namespace

Waterfall::Waterfall(int columnCount, int lineCount, float linesPerSecond, float frameRate)
    : columns(columnCount), lines(lineCount), rowsFilled(lineCount) {
  // A texture needs at least two columns (u runs from 0 to 1) and one row.
  if (columns < 2 || lines < 1) {
    return;
  }
  InitQuads();
  if (!ready) {
    return;
  }
  scrollRate = linesPerSecond / frameRate;
  // The scroll rules need a positive, finite rate; a display that reports
  // nonsense scrolls one row per frame rather than freezing the picture.
  if (!(scrollRate > 0.0f) || !std::isfinite(scrollRate)) {
    scrollRate = 1.0f;
  }
  maxLag = std::ceil(scrollRate);
  currentTexture = textures[0];
  previousTexture = textures[1];
  lineBuffer = std::make_unique<std::uint8_t[]>(2 * static_cast<size_t>(columns));
}

Waterfall::~Waterfall() {
  DeleteQuads();
  lineBuffer.reset();
}

void Waterfall::SetdBLimits(float min, float max) {
  dBMin = min;
  dBMax = max;
}

void Waterfall::SetViewWidth(float width) {
  viewWidth = width;
  changed = true;
  tableWidth = 0;
}

void Waterfall::SetViewHeight(float height) {
  viewHeight = height;
  changed = true;
}

// ---------------------------------------------------------------------------
// Set-up and tear-down
// ---------------------------------------------------------------------------

void Waterfall::InitQuads() {
  if (ready) {
    return;
  }
  const char* const fragmentSources[2] = {linearFragmentSource, logarithmicFragmentSource};
  for (int axis = 0; axis < 2; ++axis) {
    AxisProgram& p = programs[axis];
    p.name = LoadProgram(waterfallVertexSource, fragmentSources[axis]);
    if (p.name == 0) {
      ReleaseObjects();
      return;
    }
    p.mvp = glGetUniformLocation(p.name, "mvp");
    p.colorLeft = glGetUniformLocation(p.name, "color_l");
    p.colorRight = glGetUniformLocation(p.name, "color_r");
    p.firstColumn = glGetUniformLocation(p.name, "first_column");
    p.axisPerPixel = glGetUniformLocation(p.name, "axis_per_pixel");
    glUseProgram(p.name);
    glUniform1i(glGetUniformLocation(p.name, "s_texture"), 0);
    glUniform1i(glGetUniformLocation(p.name, "column_u"), 1);
  }
  glUseProgram(0);

  glGenBuffers(1, &cornerBuffer);
  glGenVertexArrays(1, &vertexArray);
  FloatStorage(cornerBuffer, 3 * 8, GL_DYNAMIC_DRAW);
  InitializeBuffers();

  // Eight corners of (x, y, v): the upper strip's four, then the lower's.
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, cornerBuffer);
  for (GLuint attribute = 0; attribute < 3; ++attribute) {
    glVertexAttribPointer(attribute, 1, GL_FLOAT, GL_FALSE, 3 * sizeof(float),
                          reinterpret_cast<const void*>(attribute * sizeof(float)));
    glEnableVertexAttribArray(attribute);
  }
  glBindVertexArray(0);

  GLint maxTextureSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  if (columns > maxTextureSize) {
    std::puts("Maximum texture size exceeded.");
    std::fflush(stdout);
    // Nothing made so far would ever be drawn: release it now.
    ReleaseObjects();
    return;
  }

  glGenTextures(1, &columnTexture);
  glGenTextures(2, textures);
  glActiveTexture(GL_TEXTURE0);
  for (GLuint texture : textures) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // One level, all black.
    const std::vector<std::uint8_t> black = BlackImage(columns, lines);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, columns, lines, 0, GL_RG, GL_UNSIGNED_BYTE, black.data());
    TextureParameters(GL_CLAMP_TO_EDGE, GL_LINEAR, GL_NEAREST);
  }
  magnifyFilter = GL_LINEAR;
  ready = true;
}

void Waterfall::InitializeBuffers() {
  // The strips end at the last bin's place on the axis, which is short of
  // the right edge on the logarithmic one.
  const float right = BinPosition(columns - 1, columns, logarithmic);
  WriteFloats(cornerBuffer, 3 * 8, [right](float* c) {
    const float corners[3 * 8] = {
        0.0f, 1.0f, 0.0f, 0.0f, 0.0f,  1.0f, right, 1.0f, 0.0f, right, 0.0f,  1.0f,  // upper strip
        0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 1.0f, right, 0.0f, 0.0f, right, -1.0f, 1.0f,  // lower strip
    };
    std::copy_n(corners, 3 * 8, c);
  });
}

void Waterfall::InitializeFrequency(bool log) {
  logarithmic = log;
  changed = true;
  tableWidth = 0;
  if (cornerBuffer != 0) {
    InitializeBuffers();
  }
}

void Waterfall::ReleaseObjects() {
  for (AxisProgram& p : programs) {
    glDeleteProgram(p.name);
    p.name = 0;
  }
  glDeleteBuffers(1, &cornerBuffer);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteTextures(2, textures);
  glDeleteTextures(1, &columnTexture);
  columnTexture = 0;
  tableWidth = 0;
  cornerBuffer = 0;
  vertexArray = 0;
  textures[0] = textures[1] = 0;
  currentTexture = previousTexture = 0;
  ready = false;
}

void Waterfall::DeleteQuads() {
  if (ready) {
    ReleaseObjects();
  }
}

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

std::uint8_t Waterfall::dB2intensity(float dB) {
  if (dB >= dBMax) {
    return 255;
  }
  // Written so that NaN (and a NaN bound) falls through to 0: a float that
  // is not a number must never reach the integer conversion.
  if (!(dB > dBMin)) {
    return 0;
  }
  const float scaled = (dB - dBMin) / (dBMax - dBMin) * 255.0f;
  if (!(scaled > 0.0f)) {
    return 0;
  }
  if (scaled >= 255.0f) {
    return 255;
  }
  return static_cast<std::uint8_t>(scaled);
}

void Waterfall::InsertLine(const float* left, const float* right) {
  ++linesOffered;
  if (!ready || !lineBuffer || left == nullptr || right == nullptr) {
    return;
  }
  if (rowsFilled == lines) {
    // The current texture is full (or this is the first row): the other
    // texture becomes current, cleared, and the scroll follows it.
    rowsFilled = 0;
    scrollPosition -= static_cast<float>(lines);
    const GLuint full = currentTexture;
    currentTexture = previousTexture;
    previousTexture = full;
    currentIsFirst = !currentIsFirst;
    glBindTexture(GL_TEXTURE_2D, currentTexture);
    const std::vector<std::uint8_t> black = BlackImage(columns, lines);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, columns, lines, GL_RG, GL_UNSIGNED_BYTE, black.data());
  }
  std::uint8_t* row = lineBuffer.get();
  std::uint8_t* texel = row;
  for (int k = 0; k < columns; ++k, texel += 2) {
    texel[0] = dB2intensity(left[k]);
    texel[1] = dB2intensity(right[k]);
  }
  glBindTexture(GL_TEXTURE_2D, currentTexture);
  // The first row of a texture is its last row; later rows climb upward.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, lines - rowsFilled - 1, columns, 1, GL_RG, GL_UNSIGNED_BYTE, row);
  rowsFilled += 1;
  changed = true;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

float Waterfall::DrawnPosition() const {
  // Keep the scroll within maxLag rows of the rows actually inserted: it
  // stops soon when rows stop, and catches up after a burst.
  const float diff = static_cast<float>(rowsFilled) - scrollPosition;
  if (diff >= 0.0f && diff > maxLag) {
    return scrollPosition + (diff - maxLag);
  }
  if (diff < 0.0f && diff < -maxLag) {
    return scrollPosition + (diff + maxLag);
  }
  return scrollPosition;
}

void Waterfall::FillColumnTable(int width) {
  tableWidth = width;
  if (width <= 0) {
    return;
  }
  GLint maxTextureSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  const int entries = std::min(width, std::max(maxTextureSize, 1));
  // Per column: where it samples, and its first and last bin (last below
  // first: it covers none). A bin belongs to the column its place lies in.
  std::vector<float> table(3 * static_cast<size_t>(entries));
  int bin = 0;
  for (int i = 0; i < entries; ++i) {
    const float left = static_cast<float>(i) / static_cast<float>(width) * viewWidth;
    const float right = static_cast<float>(i + 1) / static_cast<float>(width) * viewWidth;
    const float x = (static_cast<float>(i) + 0.5f) / static_cast<float>(width) * viewWidth;
    while (bin < columns && BinPosition(bin, columns, true) < left) {
      ++bin;
    }
    const int first = bin;
    while (bin < columns && BinPosition(bin, columns, true) < right) {
      ++bin;
    }
    float* entry = &table[3 * static_cast<size_t>(i)];
    entry[0] = ColumnU(x, columns);
    entry[1] = static_cast<float>(first);
    entry[2] = static_cast<float>(bin - 1);
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, columnTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, entries, 1, 0, GL_RGB, GL_FLOAT, table.data());
  TextureParameters(GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
  glActiveTexture(GL_TEXTURE0);
}

bool Waterfall::PictureChanges() const { return ready && (changed || DrawnPosition() != lastDrawnPosition); }

void Waterfall::Render(const glm::vec4& colorLeft, const glm::vec4& colorRight) {
  if (!ready) {
    return;
  }
  const float P = DrawnPosition();
  const float W = viewWidth;
  const float H = viewHeight;
  const float L = static_cast<float>(lines);

  // Orthographic left 0, right W, bottom -H, top 0, after shifting the
  // strips down by P / L.
  glm::mat4 mvp(1.0f);
  mvp[0] = glm::vec4(2.0f / W, 0.0f, 0.0f, 0.0f);
  mvp[1] = glm::vec4(0.0f, 2.0f / H, 0.0f, 0.0f);
  mvp[2] = glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);
  mvp[3] = glm::vec4(-1.0f, 1.0f - 2.0f * P / (L * H), 0.0f, 1.0f);

  scrollPosition = P + scrollRate;
  lastDrawnPosition = P;
  changed = false;

  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // On the linear axis a pixel spans columns * W / width texels across at
  // every fragment. From a little over one, OpenGL samples with the
  // minifying filter (nearest) everywhere, however the rows stretch down
  // the band, and the magnifying one is never used: it is made nearest as
  // well, so that a renderer that samples on the CPU need not work out for
  // each fragment which of the two applies. The picture is the same.
  const bool minifiedEverywhere =
      !logarithmic &&
      static_cast<float>(columns) * W >= kMinifiedTexelsPerPixel * static_cast<float>(viewport[2]);
  const GLint magnify = minifiedEverywhere ? GL_NEAREST : GL_LINEAR;
  if (magnify != magnifyFilter) {
    magnifyFilter = magnify;
    glActiveTexture(GL_TEXTURE0);
    for (GLuint texture : textures) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnify);
    }
  }

  const AxisProgram& p = programs[logarithmic ? 1 : 0];
  glUseProgram(p.name);
  glUniformMatrix4fv(p.mvp, 1, GL_FALSE, &mvp[0][0]);
  glUniform4fv(p.colorLeft, 1, &colorLeft[0]);
  glUniform4fv(p.colorRight, 1, &colorRight[0]);
  if (logarithmic) {
    if (viewport[2] != tableWidth) {
      FillColumnTable(viewport[2]);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, columnTexture);
  } else {
    glUniform1f(p.axisPerPixel, W / static_cast<float>(std::max(viewport[2], 1)));
  }
  glUniform1i(p.firstColumn, viewport[0]);
  glActiveTexture(GL_TEXTURE0);

  glBindVertexArray(vertexArray);
  glBindTexture(GL_TEXTURE_2D, currentTexture);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindTexture(GL_TEXTURE_2D, previousTexture);
  glDrawArrays(GL_TRIANGLE_STRIP, 4, 4);

  glUseProgram(0);
  glBindVertexArray(0);
}

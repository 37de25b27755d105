#include "ui/draw/FreeTypeFont.h"

#include "ui/draw/GraphSupport.h"

#include "ui/draw/ShaderLoader.h"

#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <glm/gtc/matrix_transform.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// A label glyph is a few dozen pixels; a font that asks for more (a crafted
// one can ask for thousands) gets its characters skipped, not rasterised.
constexpr FT_Pos kLargestGlyphPixels = 256;
// Font files are a few hundred kilobytes at most.
constexpr off_t kLargestFontBytes = 64L * 1024 * 1024;

// A regular file opened for FreeType to read through a stream of ours.
// Anything else (a FIFO, a device, a directory, a dangling link) is refused
// at once: the open does not wait for a writer, and nothing is read from what
// is not a plain file. FreeType reads only the tables it needs, with pread,
// so no copy of the whole file is made for each font of each view.
class FontFile {
 public:
  explicit FontFile(const char* path) {
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      return;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        status.st_size > kLargestFontBytes) {
      close(fd);
      fd = -1;
      return;
    }
    stream.descriptor.value = fd;
    stream.size = static_cast<unsigned long>(status.st_size);
    stream.read = &FontFile::Read;
  }
  ~FontFile() {
    if (fd >= 0) {
      close(fd);
    }
  }
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  bool usable() const { return fd >= 0; }
  FT_Stream handle() { return &stream; }

 private:
  // FreeType's stream callback: a count of 0 is a seek, which succeeds for
  // any offset within the file; otherwise the bytes read (0 on failure).
  static unsigned long Read(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                            unsigned long count) {
    if (count == 0) {
      return offset <= stream->size ? 0 : 1;
    }
    const int descriptor = static_cast<int>(stream->descriptor.value);
    unsigned long done = 0;
    while (done < count) {
      const ssize_t n = pread(descriptor, buffer + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        break;
      }
      done += static_cast<unsigned long>(n);
    }
    return done;
  }

  int fd = -1;
  FT_StreamRec stream{};
};

const char* const quadVertexSource = R"(#version 330 core
layout(location = 0) in vec2 a_vertex;
layout(location = 1) in vec2 a_tex;
uniform mat4 mvp;
out vec2 tex;
void main() {
  gl_Position = mvp * vec4(a_vertex.xy, 0.0, 1.0);
  tex = a_tex;
}
)";

const char* const quadFragmentSource = R"(#version 330 core
in vec2 tex;
uniform sampler2D s_texture;
layout(location = 0) out vec4 outColor;
void main() {
  outColor = texture(s_texture, tex);
}
)";

// The unit quad as a triangle strip: position x, y, then texture u, v.
// Texture row 0 is the top of the glyph, hence v = 1 at the bottom.
const float quadVertices[16] = {
    0.0f, 0.0f, 0.0f, 1.0f,  //
    1.0f, 0.0f, 1.0f, 1.0f,  //
    0.0f, 1.0f, 0.0f, 0.0f,  //
    1.0f, 1.0f, 1.0f, 0.0f,  //
};

// One horizontal run of equal coverage, pixels from the glyph origin,
// y upwards from the baseline.
struct Span {
  int x;
  int y;
  int width;
  int coverage;  // 0 .. 255
};

using SpanList = std::vector<Span>;

const FreeTypeFont::Glyph emptyGlyph{};

void RasterCallback(int y, int count, const FT_Span* spans, void* user) {
  auto* list = static_cast<SpanList*>(user);
  for (int i = 0; i < count; ++i) {
    list->push_back(Span{spans[i].x, y, spans[i].len, spans[i].coverage});
  }
}

void RenderSpans(FT_Library library, FT_Outline* outline, SpanList* list) {
  FT_Raster_Params params{};
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = RasterCallback;
  params.user = list;
  FT_Outline_Render(library, outline, &params);
}

// A colour component as a byte: (int)(c * 255), keeping the low 8 bits.
// Components outside 0 .. 1 or not finite must not reach the conversion.
std::uint8_t ColourByte(float c) {
  if (!(c > 0.0f)) {
    return 0;
  }
  if (c >= 1.0f) {
    return 255;
  }
  return static_cast<std::uint8_t>(static_cast<int>(c * 255.0f) & 0xff);
}

}  // namespace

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

FreeTypeFont::~FreeTypeFont() {
  Free();
  DeleteQuad();
}

// ---------------------------------------------------------------------------
// OpenGL objects
// ---------------------------------------------------------------------------

void FreeTypeFont::InitQuad() {
  if (quadReady) {
    return;
  }
  program = LoadProgram(quadVertexSource, quadFragmentSource);
  if (program == 0) {
    return;
  }
  mvpLocation = glGetUniformLocation(program, "mvp");
  samplerLocation = glGetUniformLocation(program, "s_texture");

  glGenBuffers(1, &quadBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(quadVertices), quadVertices, GL_STATIC_DRAW);

  glGenVertexArrays(1, &quadVertexArray);
  glBindVertexArray(quadVertexArray);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                        reinterpret_cast<const void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(1);
  glBindVertexArray(0);
  quadReady = true;
}

void FreeTypeFont::DeleteQuad() {
  if (!quadReady) {
    return;
  }
  glDeleteProgram(program);
  glDeleteBuffers(1, &quadBuffer);
  glDeleteVertexArrays(1, &quadVertexArray);
  program = 0;
  quadBuffer = 0;
  quadVertexArray = 0;
  quadReady = false;
}

void FreeTypeFont::Free() {
  if (!loaded) {
    return;
  }
  for (int code = 1; code < 128; ++code) {
    if (glyphs[code].texture != 0) {
      glDeleteTextures(1, &glyphs[code].texture);
    }
    glyphs[code] = Glyph{};
  }
  loaded = false;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

void FreeTypeFont::LoadOutline(const FT_Open_Args* args, unsigned pixelSize, const glm::vec4& fill,
                               const glm::vec4& border, float thickness) {
  if (loaded) {
    Free();
  }
  if (!quadReady) {
    InitQuad();
  }

  FT_Library library = nullptr;
  FT_Error error = FT_Init_FreeType(&library);
  if (error != 0) {
    std::printf("FT_Init_FreeType:0x%X\n", static_cast<unsigned>(error));
    std::fflush(stdout);
    return;
  }
  // A font named by its path is opened by us, not by FreeType, so that
  // only a regular file is ever opened; FreeType reads it through our stream,
  // which outlives the face.
  std::optional<FontFile> file;
  FT_Open_Args fromStream{};
  if (args && (args->flags & FT_OPEN_PATHNAME) != 0) {
    if (args->pathname) {
      file.emplace(args->pathname);
    }
    if (!file || !file->usable()) {
      std::printf("FT_New_Face:0x%X\n", static_cast<unsigned>(FT_Err_Cannot_Open_Resource));
      std::fflush(stdout);
      FT_Done_FreeType(library);
      return;
    }
    fromStream.flags = FT_OPEN_STREAM;
    fromStream.stream = file->handle();
    args = &fromStream;
  }
  FT_Face face = nullptr;
  error = FT_Open_Face(library, args, 0, &face);
  if (error != 0) {
    std::printf("FT_New_Face:0x%X\n", static_cast<unsigned>(error));
    std::fflush(stdout);
    FT_Done_FreeType(library);
    return;
  }
  if ((face->face_flags & FT_FACE_FLAG_SCALABLE) == 0) {
    std::puts("Font is not scalable. Not using it.");
    std::fflush(stdout);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return;
  }
  error = FT_Set_Pixel_Sizes(face, pixelSize, pixelSize);
  if (error != 0) {
    std::printf("FT_Set_Pixel_Sizes:0x%X\n", static_cast<unsigned>(error));
    std::fflush(stdout);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return;
  }

  lowestGlyphBottom = 0.0f;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int code = 1; code < 128; ++code) {
    LoadCharacter(library, face, static_cast<unsigned char>(code), fill, border, thickness);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  loaded = true;
}

void FreeTypeFont::LoadCharacter(FT_Library library, FT_Face face, unsigned char code, const glm::vec4& fill,
                                 const glm::vec4& border, float thickness) {
  if (code == 0 || code > 127) {
    return;
  }
  Glyph& record = glyphs[code];
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return;
  }
  // Stroke radius in 26.6 fixed point: 0.25 pixels gives 16. A thickness
  // that is not finite or out of range strokes nothing.
  const float radius = thickness * 64.0f;
  const FT_Fixed strokeRadius = (radius > 0.0f && radius < 65536.0f) ? static_cast<FT_Fixed>(radius) : 0;
  // Too large for a label, border included: skipped before any span is made.
  FT_BBox box;
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  const FT_Pos largest = kLargestGlyphPixels * 64 - 2 * strokeRadius;
  if (box.xMax - box.xMin > largest || box.yMax - box.yMin > largest) {
    return;
  }

  SpanList body;
  RenderSpans(library, &face->glyph->outline, &body);

  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(library, &stroker) != 0) {
    return;
  }
  FT_Stroker_Set(stroker, strokeRadius, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);

  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(face->glyph, &glyph) != 0) {
    FT_Stroker_Done(stroker);
    return;
  }
  SpanList outer;
  // Destroys the body glyph and leaves the stroked border in its place.
  if (FT_Glyph_StrokeBorder(&glyph, stroker, false, true) == 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    RenderSpans(library, &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &outer);
  }
  FT_Stroker_Done(stroker);
  FT_Done_Glyph(glyph);

  const float advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
  if (body.empty()) {
    record.texture = 0;
    record.advance = advance;
    return;
  }

  int left = body.front().x;
  int right = left;
  int bottom = body.front().y;
  int top = bottom;
  auto include = [&](const SpanList& list) {
    for (const Span& s : list) {
      left = std::min(left, s.x);
      right = std::max(right, s.x + s.width - 1);
      bottom = std::min(bottom, s.y);
      top = std::max(top, s.y);
    }
  };
  include(body);
  include(outer);
  const int width = right - left + 1;
  const int height = top - bottom + 1;

  // RGBA, rows from the top of the glyph down.
  std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  auto at = [&](int x, int y) {
    const size_t row = static_cast<size_t>(height - 1 - (y - bottom));
    return &pixels[(row * static_cast<size_t>(width) + static_cast<size_t>(x - left)) * 4];
  };
  const std::uint8_t borderBytes[3] = {ColourByte(border.r), ColourByte(border.g), ColourByte(border.b)};
  const std::uint8_t fillBytes[3] = {ColourByte(fill.r), ColourByte(fill.g), ColourByte(fill.b)};
  for (const Span& s : outer) {
    for (int k = 0; k < s.width; ++k) {
      std::uint8_t* p = at(s.x + k, s.y);
      p[0] = borderBytes[0];
      p[1] = borderBytes[1];
      p[2] = borderBytes[2];
      p[3] = static_cast<std::uint8_t>(s.coverage);
    }
  }
  // The body blended over the border by its coverage.
  for (const Span& s : body) {
    const float a = static_cast<float>(s.coverage);
    for (int k = 0; k < s.width; ++k) {
      std::uint8_t* p = at(s.x + k, s.y);
      for (int c = 0; c < 3; ++c) {
        p[c] = static_cast<std::uint8_t>(static_cast<int>(
            (static_cast<float>(p[c]) * (255.0f - a) + static_cast<float>(fillBytes[c]) * a) / 255.0f));
      }
      p[3] = std::max(p[3], static_cast<std::uint8_t>(s.coverage));
    }
  }

  glGenTextures(1, &record.texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, record.texture);
  // One level, given its pixels as it is made (OpenGL 3.3 has no immutable storage).
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  TextureParameters(GL_REPEAT, GL_NEAREST, GL_NEAREST);

  record.size = glm::vec3(static_cast<float>(width), static_cast<float>(height), 1.0f);
  record.offset = glm::vec3(static_cast<float>(left), static_cast<float>(bottom), 0.0f);
  record.advance = advance;
  lowestGlyphBottom = std::min(lowestGlyphBottom, static_cast<float>(bottom));
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void FreeTypeFont::Printf(double x, double y, const char* format, ...) {
  if (!loaded || !quadReady) {
    return;
  }
  va_list args;
  va_start(args, format);
  std::vsnprintf(textBuffer, sizeof(textBuffer), format, args);
  va_end(args);
  DrawText(x, y);
}

float FreeTypeFont::PrintfAdvance(const char* format, ...) {
  if (!loaded) {
    return 0.0f;
  }
  va_list args;
  va_start(args, format);
  std::vsnprintf(textBuffer, sizeof(textBuffer), format, args);
  va_end(args);
  return TextAdvance();
}

const FreeTypeFont::Glyph& FreeTypeFont::GetGlyph(unsigned char code) const {
  return code < 128 ? glyphs[code] : emptyGlyph;
}

void FreeTypeFont::DrawText(double x, double y) {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const float W = static_cast<float>(viewport[2]);
  const float H = static_cast<float>(viewport[3]);
  // Pixel coordinates within the viewport to clip space.
  glm::mat4 projection(1.0f);
  projection[0][0] = 2.0f / W;
  projection[1][1] = 2.0f / H;
  projection[3] = glm::vec4(-1.0f, -1.0f, 0.0f, 1.0f);

  // The pen rides on the baseline, raised so that the deepest descender's
  // lowest pixel rests on row y.
  float penX = static_cast<float>(x);
  const float penY = static_cast<float>(y - static_cast<double>(lowestGlyphBottom));

  glUseProgram(program);
  glBindVertexArray(quadVertexArray);
  glUniform1i(samplerLocation, 0);
  glActiveTexture(GL_TEXTURE0);
  for (const char* c = textBuffer; *c != '\0'; ++c) {
    const Glyph& g = GetGlyph(static_cast<unsigned char>(*c));
    if (g.texture != 0) {
      glBindTexture(GL_TEXTURE_2D, g.texture);
      const glm::mat4 mvp = glm::scale(
          glm::translate(projection, glm::vec3(penX + g.offset.x, penY + g.offset.y, g.offset.z)), g.size);
      glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, &mvp[0][0]);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    penX += g.advance;
  }
  glUseProgram(0);
  glBindVertexArray(0);
}

float FreeTypeFont::TextAdvance() const {
  float width = 0.0f;
  for (const char* c = textBuffer; *c != '\0'; ++c) {
    width += GetGlyph(static_cast<unsigned char>(*c)).advance;
  }
  return width;
}

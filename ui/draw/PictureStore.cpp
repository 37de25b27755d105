#include "ui/draw/PictureStore.h"

#include "ui/draw/GraphSupport.h"
#include "ui/draw/ShaderLoader.h"

namespace {

// The viewport's four corners, from the vertex number alone, and where
// each falls in the store: `source` is the rectangle copied, in the store's
// texture coordinates (left, bottom, width, height).
const char* const copyVertexSource = R"(#version 330 core
uniform vec4 source;
out vec2 texel;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  texel = source.xy + corner * source.zw;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Each fragment takes the texel under it: its centre falls on the centre of
// a texel, so the nearest one is exactly the pixel copied. A plain texture
// lookup at an interpolated coordinate is what a renderer that rasterises
// on the CPU copies fastest.
const char* const copyFragmentSource = R"(#version 330 core
uniform sampler2D picture;
in vec2 texel;
layout(location = 0) out vec4 outColor;
void main() {
  outColor = texture(picture, texel);
}
)";

void Copy(GLuint from, GLuint to, int x, int y, int w, int h, int toX, int toY) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  glBlitFramebuffer(x, y, x + w, y + h, toX, toY, toX + w, toY + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace

PictureStore::~PictureStore() {
  Release();
  glDeleteProgram(program);
  glDeleteVertexArrays(1, &vertexArray);
}

void PictureStore::Release() {
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  framebuffer = 0;
  texture = 0;
}

bool PictureStore::CopyProgram() {
  if (program != 0 || programFailed) {
    return program != 0;
  }
  program = LoadProgram(copyVertexSource, copyFragmentSource);
  programFailed = program == 0;
  if (programFailed) {
    return false;
  }
  sourceLocation = glGetUniformLocation(program, "source");
  GLint used = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &used);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "picture"), 0);
  glUseProgram(static_cast<GLuint>(used));
  // The core profile draws only with a vertex array bound, even one without attributes.
  glGenVertexArrays(1, &vertexArray);
  return true;
}

bool PictureStore::Resize(int w, int h) {
  if (w == width && h == height && (framebuffer != 0 || failed)) {
    return !failed;
  }
  Release();
  width = w;
  height = h;
  failed = w <= 0 || h <= 0;
  if (failed) {
    return false;
  }
  GLint drawn = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  TextureParameters(GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  failed = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
  if (failed) {
    Release();
  }
  return !failed;
}

void PictureStore::Take(GLuint from, int x, int y, int w, int h, int toX, int toY) const {
  Copy(from, framebuffer, x, y, w, h, toX, toY);
  glBindFramebuffer(GL_FRAMEBUFFER, from);
}

void PictureStore::Give(GLuint to, int x, int y, int w, int h, int toX, int toY) {
  if (!CopyProgram()) {
    Copy(framebuffer, to, x, y, w, h, toX, toY);
    glBindFramebuffer(GL_FRAMEBUFFER, to);
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, to);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint used = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &used);
  GLint array = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
  GLint unit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glActiveTexture(GL_TEXTURE0);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  const GLboolean blending = glIsEnabled(GL_BLEND);

  // A copy replaces what is there, as a blit does.
  glDisable(GL_BLEND);
  glViewport(toX, toY, w, h);
  glUseProgram(program);
  glUniform4f(sourceLocation, static_cast<float>(x) / static_cast<float>(width),
              static_cast<float>(y) / static_cast<float>(height),
              static_cast<float>(w) / static_cast<float>(width),
              static_cast<float>(h) / static_cast<float>(height));
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindVertexArray(vertexArray);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

  glBindVertexArray(static_cast<GLuint>(array));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  glActiveTexture(static_cast<GLenum>(unit));
  glUseProgram(static_cast<GLuint>(used));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  if (blending == GL_TRUE) {
    glEnable(GL_BLEND);
  }
}

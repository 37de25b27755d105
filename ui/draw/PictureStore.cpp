#include "ui/draw/PictureStore.h"

#include "ui/draw/GraphSupport.h"

namespace {

void Copy(GLuint from, GLuint to, int x, int y, int w, int h, int toX, int toY) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  glBlitFramebuffer(x, y, x + w, y + h, toX, toY, toX + w, toY + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace

PictureStore::~PictureStore() { Release(); }

void PictureStore::Release() {
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  framebuffer = 0;
  texture = 0;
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

void PictureStore::Give(GLuint to, int x, int y, int w, int h, int toX, int toY) const {
  Copy(framebuffer, to, x, y, w, h, toX, toY);
  glBindFramebuffer(GL_FRAMEBUFFER, to);
}

// An offscreen RGBA8 render target for pixel tests that must not depend on
// the window's size or on what the window system does to its contents.
#include <glad/gl.h>

#include "GLTestContext.h"

#include <stdexcept>

namespace korvane::test {

GLFramebuffer::GLFramebuffer(int width, int height) : width(width), height(height) {
  if (width <= 0 || height <= 0) throw std::runtime_error("GLFramebuffer: size must be positive");
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    throw std::runtime_error("GLFramebuffer: framebuffer incomplete");
  }
  bind();
}

GLFramebuffer::~GLFramebuffer() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &colour);
}

void GLFramebuffer::bind() {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
}

}  // namespace korvane::test

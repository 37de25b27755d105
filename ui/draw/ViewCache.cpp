#include "ui/draw/ViewCache.h"

#include "ui/draw/GraphSupport.h"

#include <cstring>

namespace {

// Frames drawn whole after a new size.
constexpr int kSettlingFrames = 3;

}  // namespace

ViewCache::~ViewCache() { Release(); }

void ViewCache::EndFrame() {
  if (settlingFrames > 0) {
    --settlingFrames;
    InvalidateAll();
  }
}

void ViewCache::Release() {
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  framebuffer = 0;
  texture = 0;
}

bool ViewCache::Prepare(int w, int h, GLuint target) {
  if (w == width && h == height && (framebuffer != 0 || failed || (keptTarget && w > 0 && h > 0))) {
    return !failed;
  }
  Release();
  InvalidateAll();
  settlingFrames = kSettlingFrames;
  width = w;
  height = h;
  failed = w <= 0 || h <= 0;
  if (failed || keptTarget) {
    return !failed;
  }
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  TextureParameters(GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  failed = glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE;
  if (failed) {
    Release();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  return !failed;
}

void ViewCache::Restore(int y, int h, GLuint target) {
  if (keptTarget) {
    return;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
  glBlitFramebuffer(0, y, width, y + h, 0, y, width, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
}

void ViewCache::BeginBand(Band band, int y, int h) {
  invalid &= ~(1u << band);
  glViewport(0, y, width, h);
  glScissor(0, y, width, h);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void ViewCache::EndBand(int y, int h, GLuint target) {
  glDisable(GL_SCISSOR_TEST);
  if (keptTarget) {
    return;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glBlitFramebuffer(0, y, width, y + h, 0, y, width, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
}

bool ViewCache::SameKey(const void* other, std::size_t bytes) const {
  return bytes <= kKeyBytes && bytes == keyBytes && std::memcmp(key, other, bytes) == 0;
}

bool ViewCache::KeyChanged(const void* newKey, std::size_t bytes) {
  if (bytes > kKeyBytes) {
    keyBytes = 0;
    return true;
  }
  if (SameKey(newKey, bytes)) {
    return false;
  }
  std::memcpy(key, newKey, bytes);
  keyBytes = bytes;
  return true;
}

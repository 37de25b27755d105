/*
 * Tracks stale bands in a bit mask and moves their rows between target and store. Prepare must
 * come first, since the other calls use its width. A stale band then goes through BeginBand,
 * drawing and EndBand; a valid one only needs Restore.
 */
#include "ui/draw/ViewCache.h"

#include <algorithm>
#include <cstring>

void ViewCache::EndFrame() {
  // From 3, the new size's first frame and the three after it are drawn whole.
  if (settlingFrames > 0) {
    --settlingFrames;
    InvalidateAll();
  }
}

bool ViewCache::Prepare(int w, int h, GLuint target) {
  if (sized && w == width && h == height) {
    return usable;
  }
  InvalidateAll();
  settlingFrames = kWindowSettlingFrames;
  width = w;
  height = h;
  sized = true;
  usable = keptTarget ? w > 0 && h > 0 : store.Resize(w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  return usable;
}

void ViewCache::Restore(int y, int h, GLuint target) {
  if (!keptTarget) {
    store.Give(target, 0, y, width, h, 0, y);
  }
}

void ViewCache::BeginBand(Band band, int y, int h) {
  invalid &= ~(1u << band);
  BeginColumns(y, h, 0, width);
}

void ViewCache::BeginColumns(int y, int h, int first, int end) {
  glViewport(0, y, width, h);
  // The clear obeys the scissor, not the viewport, so columns outside first .. end - 1 survive.
  glScissor(first, y, std::max(end - first, 0), h);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void ViewCache::EndBand(int y, int h, GLuint target) {
  glDisable(GL_SCISSOR_TEST);
  if (!keptTarget) {
    store.Take(target, 0, y, width, h, 0, y);
  }
}

bool ViewCache::SameKey(const void* other, std::size_t bytes) const {
  // Padding bytes count too, so a key struct needs them set.
  return bytes <= kKeyBytes && bytes == keyBytes && std::memcmp(key, other, bytes) == 0;
}

bool ViewCache::KeyChanged(const void* newKey, std::size_t bytes) {
  if (bytes > kKeyBytes) {
    // Forgets the older key, so that it cannot match after this one.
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

/*
 * Maps graph coordinates to clip space, fills float buffers and wraps a shader program with its
 * projection. FloatStorage sizes a buffer before anything is mapped into it. GraphProgram keeps
 * limits and view width on the CPU, and they reach the shader as a matrix only at Use, so Load
 * comes first, then Use, then SetColor, which writes to the program in use.
 */
#include "ui/draw/GraphSupport.h"

#include "ui/draw/ShaderLoader.h"

#include <cstdio>
#include <cstring>
#include <string_view>

// Takes x from 0..width and y from lower..upper to -1..1. With upper 0 and lower -100, y = -50
// gives 0.02 * -50 + 1 = 0. Width must be nonzero and the limits must differ, as both are
// divisors.
glm::mat4 GraphProjection(float width, float upper, float lower) {
  glm::mat4 m(1.0f);
  m[0] = glm::vec4(2.0f / width, 0.0f, 0.0f, 0.0f);
  m[1] = glm::vec4(0.0f, 2.0f / (upper - lower), 0.0f, 0.0f);
  m[2] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
  m[3] = glm::vec4(-(width + 0.0f) / width, -(upper + lower) / (upper - lower), 0.0f, 1.0f);
  return m;
}

void FloatAttribute(GLuint index, GLuint buffer) {
  // The attribute records the buffer bound here, in whichever vertex array is bound by the caller.
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glVertexAttribPointer(index, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(index);
}

void FloatStorage(GLuint buffer, int count, GLenum usage) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * static_cast<GLsizeiptr>(sizeof(float)),
               nullptr, usage);
}

float* MapFloats(GLuint buffer, int count) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  // OpenGL rejects a zero-length mapping; the buffer stays bound even so.
  if (count <= 0) {
    return nullptr;
  }
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(count) * static_cast<GLsizeiptr>(sizeof(float));
  // Invalidating drops the whole old content, so floats left unwritten are undefined.
  return static_cast<float*>(
      glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
}

void CopyFloats(GLuint buffer, const float* data, int n) {
  if (data == nullptr) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    return;
  }
  WriteFloats(buffer, n, [&](float* v) { std::memcpy(v, data, static_cast<size_t>(n) * sizeof(float)); });
}

void TextureParameters(GLint wrap, GLint magnify, GLint minify) {
  // With level 0 as the last, a texture without mipmaps is complete under any minifying filter.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnify);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minify);
}

GraphProgram::GraphProgram(const char* vertex, const char* fragment, const char* name)
    : vertexSource(vertex), fragmentSource(fragment), owner(name) {}

GraphProgram::~GraphProgram() { Destroy(); }

void GraphProgram::Load() {
  Destroy();
  program = LoadProgram(vertexSource, fragmentSource);
  if (program == 0) {
    std::printf("%s: Error, couldn't load program.\n", owner);
    std::fflush(stdout);
    return;
  }
  colorLocation = glGetUniformLocation(program, "color");
  projectionLocation = glGetUniformLocation(program, "projection");
}

void GraphProgram::Destroy() {
  // Deleting name 0 is ignored, so repeated calls are harmless.
  glDeleteProgram(program);
  program = 0;
}

void GraphProgram::SetLimits(float upper, float lower) {
  upperLimit = upper;
  lowerLimit = lower;
}

void GraphProgram::SetViewWidth(float width) { viewWidth = width; }

glm::mat4 GraphProgram::Projection() const { return GraphProjection(viewWidth, upperLimit, lowerLimit); }

void GraphProgram::Use() const { Use(Projection()); }

void GraphProgram::Use(const glm::mat4& projection) const {
  glUseProgram(program);
  glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, &projection[0][0]);
}

void GraphProgram::SetColor(const glm::vec4& colour) const { glUniform4fv(colorLocation, 1, &colour[0]); }

bool RasterisesOnTheCpu(const char* renderer) {
  if (renderer == nullptr) {
    return false;
  }
  const std::string_view name(renderer);
  for (const std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    // A case-sensitive substring match, since drivers append details to the name.
    if (name.find(software) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// The drawing core the grid, the graph classes and the waterfall share:
// their projection, their one-float vertex attributes, the writing of
// vertex buffers, texture parameters and a graph program with its limits
// and view width.
// Interface thread, with the view's context current.
#pragma once

#include <glad/gl.h>
#include <glm/glm.hpp>

#include <cstddef>
#include <type_traits>
#include <vector>

/// The graphs' projection: x from 0 to width across the viewport, y from
/// lower (bottom) to upper (top).
glm::mat4 GraphProjection(float width, float upper, float lower);

/// Attribute index of the bound vertex array: one float per vertex from buffer.
void FloatAttribute(GLuint index, GLuint buffer);

/// Gives buffer storage for count floats (its contents undefined) and
/// leaves it bound to GL_ARRAY_BUFFER.
void FloatStorage(GLuint buffer, int count, GLenum usage);

/// Binds buffer and maps its first count floats for writing, or returns
/// null (count not positive, or the driver refused). The whole buffer is
/// invalidated: the driver hands out fresh memory instead of making us wait
/// for a draw that still reads the old contents, so whatever the caller
/// does not write is undefined.
float* MapFloats(GLuint buffer, int count);

/// Writes the first count floats of buffer through fill(float*), as MapFloats.
template <typename Fill>
void WriteFloats(GLuint buffer, int count, Fill fill) {
  if (float* v = MapFloats(buffer, count)) {
    fill(v);
    glUnmapBuffer(GL_ARRAY_BUFFER);
  }
}

/// Sets values to count copies of value, as assign does, but keeps no more
/// room than count: a picture sized from the view gives its memory back
/// when the view shrinks.
template <typename T>
void Refill(std::vector<T>& values, std::size_t count, const std::type_identity_t<T>& value) {
  if (values.capacity() > count) {
    std::vector<T>(count, value).swap(values);
  } else {
    values.assign(count, value);
  }
}

/// Writes the first n floats of data into buffer (as MapFloats, the rest
/// undefined); with no data it only binds the buffer to GL_ARRAY_BUFFER.
void CopyFloats(GLuint buffer, const float* data, int n);

/// n kept within 0 .. count: more would map past a buffer of count floats,
/// a negative count maps nothing.
inline int ClampedCount(int n, int count) { return n < 0 ? 0 : (n > count ? count : n); }

/// Parameters of the bound 2D texture: one level, the wrap on both axes,
/// the filters for magnified and minified samples.
void TextureParameters(GLint wrap, GLint magnify, GLint minify);

/// True for a renderer (GL_RENDERER) that rasterises on the CPU: Mesa's
/// llvmpipe, softpipe, swrast and SWR. Its fragments cost CPU time, so a
/// picture the CPU makes directly can be cheaper than what it would draw.
bool RasterisesOnTheCpu(const char* renderer);

/// A graph's program with its "color" and "projection" uniforms, and the
/// limits and view width its projection is made of: y = lower at the bottom
/// edge, upper at the top, x = 0 at the left edge and width at the right.
class GraphProgram {
 public:
  /// Keeps the two sources (static texts) and the owner's name for the
  /// message a failed load prints; nothing is loaded yet.
  GraphProgram(const char* vertexSource, const char* fragmentSource, const char* owner = "lgraph");
  /// Deletes the program.
  ~GraphProgram();

  GraphProgram(const GraphProgram&) = delete;
  GraphProgram& operator=(const GraphProgram&) = delete;

  /// (Re)loads the program; prints "<owner>: Error, couldn't load program."
  /// and keeps 0 when it does not load. A second load replaces the
  /// program, it does not leak it.
  void Load();
  /// Deletes the program.
  void Destroy();
  /// Sets the y values drawn at the top and bottom edges.
  void SetLimits(float upper, float lower);
  /// Sets the x value drawn at the right edge.
  void SetViewWidth(float width);
  /// The projection of its limits and view width.
  glm::mat4 Projection() const;
  /// Makes the program current with its projection loaded.
  void Use() const;
  /// Makes the program current with another projection loaded.
  void Use(const glm::mat4& projection) const;
  /// Sets the "color" uniform of the current program.
  void SetColor(const glm::vec4& colour) const;

  /// The program's name, 0 when it did not load.
  GLuint Name() const { return program; }
  float Upper() const { return upperLimit; }
  float Lower() const { return lowerLimit; }

 private:
  const char* vertexSource;
  const char* fragmentSource;
  const char* owner;
  GLuint program = 0;
  GLint colorLocation = -1;
  GLint projectionLocation = -1;
  float upperLimit = 1.0f;
  float lowerLimit = -1.0f;
  float viewWidth = 1.0f;
};

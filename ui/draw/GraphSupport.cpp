#include "ui/draw/GraphSupport.h"

#include "ui/draw/ShaderLoader.h"

#include <cstdio>

glm::mat4 GraphProjection(float width, float upper, float lower) {
  glm::mat4 m(1.0f);
  m[0] = glm::vec4(2.0f / width, 0.0f, 0.0f, 0.0f);
  m[1] = glm::vec4(0.0f, 2.0f / (upper - lower), 0.0f, 0.0f);
  m[2] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
  m[3] = glm::vec4(-(width + 0.0f) / width, -(upper + lower) / (upper - lower), 0.0f, 1.0f);
  return m;
}

void FloatAttribute(GLuint index, GLuint buffer) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glVertexAttribPointer(index, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(index);
}

GLuint LoadGraphProgram(const char* vertexSource, const char* fragmentSource, GLint& colorLocation,
                        GLint& projectionLocation) {
  const GLuint program = LoadProgram(vertexSource, fragmentSource);
  if (program == 0) {
    std::puts("lgraph: Error, couldn't load program.");
    std::fflush(stdout);
    return 0;
  }
  colorLocation = glGetUniformLocation(program, "color");
  projectionLocation = glGetUniformLocation(program, "projection");
  return program;
}

#include "ui/draw/ShaderLoader.h"

#include <cstdio>
#include <memory>

namespace {

// Prints "Error <doing>:" and the object's log, a shader's or a program's
// (their query functions have the same form). A log of one byte is only its
// terminating NUL: nothing worth printing.
void PrintLog(GLuint object, const char* doing, PFNGLGETSHADERIVPROC query,
              PFNGLGETSHADERINFOLOGPROC readLog) {
  GLint length = 0;
  query(object, GL_INFO_LOG_LENGTH, &length);
  if (length > 1) {
    std::unique_ptr<char[]> log(new char[static_cast<size_t>(length)]);
    readLog(object, length, nullptr, log.get());
    std::printf("Error %s:\n%s\n", doing, log.get());
    std::fflush(stdout);
  }
}

}  // namespace

GLuint LoadShader(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  if (shader == 0) {
    return 0;
  }
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);

  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled != 0) {
    return shader;
  }

  PrintLog(shader, "compiling shader", glGetShaderiv, glGetShaderInfoLog);
  glDeleteShader(shader);
  return 0;
}

GLuint LoadProgram(const char* vertexSource, const char* fragmentSource) {
  const GLuint vertexShader = LoadShader(GL_VERTEX_SHADER, vertexSource);
  if (vertexShader == 0) {
    std::puts("Error loading vertex shader.");
    std::fflush(stdout);
    return 0;
  }
  const GLuint fragmentShader = LoadShader(GL_FRAGMENT_SHADER, fragmentSource);
  if (fragmentShader == 0) {
    std::puts("Error loading fragment shader.");
    std::fflush(stdout);
    glDeleteShader(vertexShader);
    return 0;
  }

  const GLuint program = glCreateProgram();
  if (program == 0) {
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return 0;
  }
  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  glLinkProgram(program);

  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != 0) {
    // Flagged for deletion while attached: they go with the program.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return program;
  }

  PrintLog(program, "linking program", glGetProgramiv, glGetProgramInfoLog);
  glDeleteProgram(program);
  glDeleteShader(vertexShader);
  glDeleteShader(fragmentShader);
  return 0;
}

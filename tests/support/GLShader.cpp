// Whether a shader compiles in the current context, and what the compiler
// said of it.
#include <glad/gl.h>

#include "GLTestContext.h"

namespace korvane::test {

ShaderCompile compileShader(unsigned int stage, const char* source) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  glDeleteShader(shader);
  return {compiled == GL_TRUE, log};
}

}  // namespace korvane::test

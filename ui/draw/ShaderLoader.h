// Turns GLSL source text into linked OpenGL programs. Interface thread only,
// with the view's context current; problems are reported on standard output
// and signalled by a 0 result, never thrown.
#pragma once

#include <glad/gl.h>

/// Compiles one shader stage; returns the shader name, or 0 (after printing
/// the driver's log, if it has one) when it does not compile.
GLuint LoadShader(GLenum type, const char* source);

/// Compiles both stages and links them; returns the program, which owns the
/// shaders from then on, or 0 with every object made on the way deleted.
GLuint LoadProgram(const char* vertexSource, const char* fragmentSource);

// What the grid and the graph classes share: their projection, their
// one-float vertex attributes and the loading of a graph program.
// Interface thread, with the view's context current.
#pragma once

#include <glad/gl.h>
#include <glm/glm.hpp>

/// The graphs' projection: x from 0 to width across the viewport, y from
/// lower (bottom) to upper (top).
glm::mat4 GraphProjection(float width, float upper, float lower);

/// Attribute index of the bound vertex array: one float per vertex from buffer.
void FloatAttribute(GLuint index, GLuint buffer);

/// Loads a graph program and looks up its "color" and "projection"
/// uniforms; prints the graphs' line and returns 0 when it does not load.
GLuint LoadGraphProgram(const char* vertexSource, const char* fragmentSource, GLint& colorLocation,
                        GLint& projectionLocation);

/*
  The OpenGL backend of Korvane's window layer: the backend to hand to
  puglSetBackend and the lookup of OpenGL entry points. OpenGL's own header
  is not included; the user includes its loader (glad) itself.
*/
#ifndef PUGL_GL_H
#define PUGL_GL_H

#include "pugl/pugl.h"

#ifdef __cplusplus
extern "C" {
#endif

/** An OpenGL function pointer, to be cast to its real type. */
typedef void (*PuglGlFunc)(void);

/** The address of an OpenGL function, or null; usable as glad's loader. */
PuglGlFunc puglGetProcAddress(const char* name);

/** The OpenGL backend (GLX). */
const PuglBackend* puglGlBackend(void);

#ifdef __cplusplus
}
#endif

#endif /* PUGL_GL_H */

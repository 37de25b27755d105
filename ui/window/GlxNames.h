// GLX_ARB_create_context and its profile extension, named here so that
// neither the window layer nor the tests' GL context depend on a particular
// glxext.h. Include after GL/glx.h (or glad and GL/glx.h).
#pragma once

#include <GL/glx.h>

namespace korvane::window {

constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextFlags = 0x2094;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;

/// glXCreateContextAttribsARB.
using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

}  // namespace korvane::window

// The C entry points. Each checks its pointers and catches everything: no
// exception may cross into the caller, which may be a host's plug-in.
#include <pugl/gl.h>
#include <pugl/pugl.h>

#include "DisplayScale.h"
#include "PuglViewImpl.h"
#include "PuglWorldImpl.h"
#include "WindowError.h"

#include <GL/glx.h>

#include <new>

using korvane::window::WindowError;

// The OpenGL backend has nothing to configure: a view either has it or not.
struct PuglBackendImpl {
  int api;
};

namespace {

// There is one instance for the whole program. puglGlBackend returns its address on each call, so
// callers can compare the pointer but must not free it.
const PuglBackendImpl glBackend = {PUGL_OPENGL_API};

// Runs the callable and turns whatever it throws into a status. Handlers are tried from top to
// bottom, so the catch-all has to stay last. Entry points that return a pointer can't use this and
// have their own try blocks that yield null.
template <typename Call>
PuglStatus guarded(Call call) {
  try {
    return call();
  } catch (const WindowError& error) {
    // The code that throws chooses the status: a WindowError carrying PUGL_REALIZE_FAILED reaches
    // the caller as exactly that value.
    return error.status;
  } catch (const std::bad_alloc&) {
    return PUGL_NO_MEMORY;
  } catch (...) {
    return PUGL_UNKNOWN_ERROR;
  }
}

}  // namespace

extern "C" {

// Returns string literals, so the caller must not free or modify them. The switch has no default:
// a value without a case drops out to "Unknown error", which differs from the "Unknown system
// error" given for PUGL_UNKNOWN_ERROR.
const char* puglStrerror(PuglStatus status) {
  switch (status) {
    case PUGL_SUCCESS:
      return "Success";
    case PUGL_FAILURE:
      return "Non-fatal failure";
    case PUGL_UNKNOWN_ERROR:
      return "Unknown system error";
    case PUGL_BAD_BACKEND:
      return "Invalid or missing backend";
    case PUGL_BAD_CONFIGURATION:
      return "Invalid view configuration";
    case PUGL_BAD_PARAMETER:
      return "Invalid parameter";
    case PUGL_BACKEND_FAILED:
      return "Backend initialisation failed";
    case PUGL_REGISTRATION_FAILED:
      return "Class registration failed";
    case PUGL_REALIZE_FAILED:
      return "View creation failed";
    case PUGL_SET_FORMAT_FAILED:
      return "Failed to set pixel format";
    case PUGL_CREATE_CONTEXT_FAILED:
      return "Failed to create drawing context";
    case PUGL_UNSUPPORTED:
      return "Unsupported operation";
    case PUGL_NO_MEMORY:
      return "Failed to allocate memory";
  }
  return "Unknown error";
}

PuglWorld* puglNewWorld(PuglWorldType type, PuglWorldFlags flags) {
  // The type is only validated, not passed on, so program and module worlds are constructed
  // identically. Any non-zero flag is refused.
  if ((type != PUGL_PROGRAM && type != PUGL_MODULE) || flags != 0) return nullptr;
  try {
    return new PuglWorldImpl();
  } catch (...) {
    return nullptr;
  }
}

void puglFreeWorld(PuglWorld* world) {
  try {
    // Deleting null does nothing, so a null world needs no check here.
    delete world;
  } catch (...) {
  }
}

PuglStatus puglSetWorldString(PuglWorld* world, PuglStringHint key, const char* value) {
  // The class name is the only string a world accepts; other keys are refused before anything is
  // changed.
  if (!world || !value || key != PUGL_CLASS_NAME) return PUGL_BAD_PARAMETER;
  return guarded([&] {
    world->className = value;
    return PUGL_SUCCESS;
  });
}

PuglStatus puglUpdate(PuglWorld* world, double timeout) {
  if (!world) return PUGL_BAD_PARAMETER;
  return guarded([&] { return world->update(timeout); });
}

PuglView* puglNewView(PuglWorld* world) {
  if (!world) return nullptr;
  try {
    // If the constructor throws, the new expression releases the storage itself, so returning null
    // leaks no view memory.
    return new PuglViewImpl(world);
  } catch (...) {
    return nullptr;
  }
}

void puglFreeView(PuglView* view) {
  try {
    delete view;
  } catch (...) {
  }
}

void puglSetHandle(PuglView* view, PuglHandle handle) {
  if (view) view->handle = handle;
}

PuglHandle puglGetHandle(PuglView* view) { return view ? view->handle : nullptr; }

PuglStatus puglSetBackend(PuglView* view, const PuglBackend* backend) {
  // A non-zero window marks a view whose native window exists, and from then on the backend can't
  // be swapped.
  if (!view || view->window) return PUGL_BAD_PARAMETER;
  view->backend = backend;
  return PUGL_SUCCESS;
}

PuglStatus puglSetEventFunc(PuglView* view, PuglEventFunc eventFunc) {
  if (!view) return PUGL_BAD_PARAMETER;
  view->eventFunc = eventFunc;
  return PUGL_SUCCESS;
}

PuglStatus puglSetViewHint(PuglView* view, PuglViewHint hint, int value) {
  if (!view) return PUGL_BAD_PARAMETER;
  // Hints can be changed only while there is no window. Afterwards the call reports PUGL_FAILURE
  // and leaves the stored hint as it was.
  if (view->window) return PUGL_FAILURE;
  return view->setHint(hint, value);
}

int puglGetViewHint(const PuglView* view, PuglViewHint hint) {
  return view ? view->hint(hint) : PUGL_DONT_CARE;
}

PuglStatus puglSetViewString(PuglView* view, PuglStringHint key, const char* value) {
  // Only the title key is accepted. Unlike the hint and parent setters, this one doesn't refuse a
  // view that already has a window.
  if (!view || !value || key != PUGL_WINDOW_TITLE) return PUGL_BAD_PARAMETER;
  return guarded([&] { return view->setTitle(value); });
}

PuglStatus puglSetSizeHint(PuglView* view, PuglSizeHint hint, PuglSpan width, PuglSpan height) {
  if (!view) return PUGL_BAD_PARAMETER;
  return guarded([&] { return view->setSizeHint(hint, width, height); });
}

PuglStatus puglSetParent(PuglView* view, PuglNativeView parent) {
  if (!view) return PUGL_BAD_PARAMETER;
  // The parent has to be set before puglRealize creates the window; a later call leaves the old
  // value in place.
  if (view->window) return PUGL_FAILURE;
  view->parent = parent;
  return PUGL_SUCCESS;
}

PuglStatus puglRealize(PuglView* view) {
  if (!view) return PUGL_BAD_PARAMETER;
  return guarded([&] { return view->realize(); });
}

PuglStatus puglShow(PuglView* view, PuglShowCommand command) {
  if (!view) return PUGL_BAD_PARAMETER;
  return guarded([&] { return view->show(command); });
}

PuglStatus puglHide(PuglView* view) {
  if (!view) return PUGL_BAD_PARAMETER;
  return guarded([&] { return view->hide(); });
}

PuglStatus puglObscureView(PuglView* view) {
  if (!view) return PUGL_BAD_PARAMETER;
  return view->obscure();
}

PuglNativeView puglGetNativeView(PuglView* view) {
  // Zero means either a null view or one with no window at present.
  return view ? static_cast<PuglNativeView>(view->window) : 0;
}

// A null view yields a value-initialised rectangle, with position and size all zero.
PuglRect puglGetFrame(const PuglView* view) { return view ? view->windowFrame() : PuglRect{}; }

void* puglGetNativeWorld(PuglWorld* world) { return world ? world->display : nullptr; }

double puglGetScaleFactor(const PuglView* view) {
  // A scale of 1.0 leaves sizes unchanged when multiplied, so callers can use the result without
  // checking for failure.
  if (!view || !view->world) return 1.0;
  return korvane::window::displayScaleFactor(view->world->display);
}

PuglGlFunc puglGetProcAddress(const char* name) {
  if (!name) return nullptr;
  // GLX takes the name as unsigned bytes, hence the cast. A non-null result doesn't prove that the
  // current context supports the function, so callers should also check the GL version or
  // extension.
  return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}

const PuglBackend* puglGlBackend(void) { return &glBackend; }

}  // extern "C"

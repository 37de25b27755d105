/*
 * Gives window tests a second X client that plays the host, and a Pugl view whose events are
 * recorded. A test hands the host's parent window to newInterfaceView, realizes the view and then
 * drives it with updateUntil while EventLog::handle fills the log. The host's changes end in
 * XSync, so the server has processed them before the test goes on. The log must outlive the view,
 * because freeing a realized view still delivers an event to it.
 */
#include <glad/gl.h>

#include "ViewHarness.h"

#include "support/WindowTree.h"
#include "ui/ViewHints.h"

#include <GL/glx.h>

#include <algorithm>
#include <stdexcept>

namespace korvane::test {

TestHost::TestHost() {
  connection = XOpenDisplay(nullptr);
  if (!connection) throw std::runtime_error("TestHost: cannot open the X display");
  parentWindow = XCreateSimpleWindow(connection, DefaultRootWindow(connection), kParentX, kParentY, 640, 480,
                                     0, 0, 0x202020);
  XSelectInput(connection, parentWindow, StructureNotifyMask);
  XMapWindow(connection, parentWindow);
  XSync(connection, False);
}

TestHost::~TestHost() {
  if (parentWindow) XDestroyWindow(connection, parentWindow);
  XCloseDisplay(connection);
}

std::vector<Window> TestHost::children() const { return childWindows(connection, parentWindow); }

namespace {
int ignoreError(Display*, XErrorEvent*) { return 0; }
}  // namespace

bool TestHost::exists(Window window) const {
  // Errors of earlier requests are delivered here, to the handler they belong to, before the swap
  // below.
  XSync(connection, False);
  // Asking about a missing window raises BadWindow, and Xlib's default handler would exit the
  // process.
  XErrorHandler previous = XSetErrorHandler(ignoreError);
  XWindowAttributes attributes;
  const bool found = XGetWindowAttributes(connection, window, &attributes) != 0;
  XSync(connection, False);
  XSetErrorHandler(previous);
  return found;
}

void TestHost::setParentMapped(bool mapped) {
  if (mapped)
    XMapWindow(connection, parentWindow);
  else
    XUnmapWindow(connection, parentWindow);
  XSync(connection, False);
}

void TestHost::resize(Window window, int width, int height) {
  XResizeWindow(connection, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(connection, False);
}

void TestHost::destroyParent() {
  XDestroyWindow(connection, parentWindow);
  XSync(connection, False);
  // Keeps the destructor from destroying the window a second time.
  parentWindow = 0;
}

PuglStatus EventLog::handle(PuglView* view, const PuglEvent* event) {
  auto* log = static_cast<EventLog*>(puglGetHandle(view));
  if (!log) return PUGL_SUCCESS;
  // Logged before onEvent runs, so a count taken inside the callback includes the current event.
  log->logged.push_back({*event, glXGetCurrentContext() != nullptr});
  return log->onEvent ? log->onEvent(view, *event) : PUGL_SUCCESS;
}

std::vector<PuglEventType> EventLog::types() const {
  std::vector<PuglEventType> result;
  for (const LoggedEvent& e : logged) result.push_back(e.event.type);
  return result;
}

int EventLog::count(PuglEventType type) const {
  return static_cast<int>(std::count_if(logged.begin(), logged.end(),
                                        [type](const LoggedEvent& e) { return e.event.type == type; }));
}

// The pointer leads into the vector: the next logged event or clear() may invalidate it.
const LoggedEvent* EventLog::last(PuglEventType type) const {
  for (auto it = logged.rbegin(); it != logged.rend(); ++it)
    if (it->event.type == type) return &*it;
  return nullptr;
}

PuglView* newInterfaceView(PuglWorld* world, PuglNativeView parent, EventLog* log) {
  PuglView* view = puglNewView(world);
  if (!view) return nullptr;
  // The least the view accepts; any driver answers with its newest compatible version.
  view_hints::Apply(view, view_hints::kLeast);
  puglSetHandle(view, log);
  puglSetParent(view, parent);
  puglSetEventFunc(view, &EventLog::handle);
  return view;
}

void ViewFixture::TearDown() {
  // A test that frees the view itself must null this field, or it is freed twice.
  if (view) puglFreeView(view);
  if (world) puglFreeWorld(world);
  host.reset();
}

// Checks before each pass, so a condition that already holds costs no update, and once more after
// the last. The default 500 passes of 10 ms wait about 5 seconds.
bool updateUntil(PuglWorld* world, const std::function<bool()>& done, int maxPasses) {
  for (int pass = 0; pass < maxPasses; ++pass) {
    if (done()) return true;
    puglUpdate(world, 0.01);
  }
  return done();
}

}  // namespace korvane::test

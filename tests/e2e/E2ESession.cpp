#include "E2ESession.h"

#include "SessionLog.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace korvane::test::e2e {

E2ESession::E2ESession(SessionOptions o) : options(o), viewWindow(0), opened(0) {
  xvfb = std::make_unique<XvfbServer>(dir.path(), options.refresh60);
  jack = std::make_unique<JackServer>(dir.path(), options.rate);
  tone = std::make_unique<ToneClient>(jack->name());
  x = std::make_unique<XScreen>(xvfb->display());
}

E2ESession::~E2ESession() {
  if (testing::Test::HasFailure()) {
    report();
  }
  jalv.reset();
  x.reset();
  tone.reset();
  jack.reset();
  xvfb.reset();
}

void E2ESession::report() {
  printReport("jalv", earlierLogs, jalv ? std::optional<std::string>(jalv->log()) : std::nullopt, last);
}

bool E2ESession::open(const std::string& loadDir) {
  if (jalv) {
    earlierLogs.push_back(jalv->log());
  }
  jalv.reset();
  jalv = std::make_unique<JalvProcess>(dir.path(), xvfb->display(), jack->clientEnvironment(),
                                       "analyser-" + std::to_string(++opened), loadDir);
  // jalv activates its JACK client before it opens the view: the tones are
  // connected only then, so that no graph change meets its activation.
  std::optional<WindowId> found;
  const bool shown = pollFor(std::chrono::seconds(30), [&] {
    found = x->findView();
    return found.has_value() || !jalv->process().running();
  });
  if (!shown || !found) {
    ADD_FAILURE() << "the analyser's view never appeared in jalv";
    return false;
  }
  if (!tone->connectTo(jalv->name(), std::chrono::seconds(30))) {
    ADD_FAILURE() << "jalv's audio ports never took the tones";
    return false;
  }
  viewWindow = *found;
  return true;
}

std::optional<int> E2ESession::waitForExit(std::chrono::milliseconds timeout) {
  return jalv->process().waitUntil(Clock::now() + timeout);
}

bool E2ESession::waitForView(const std::function<bool(const Picture&)>& accept, const std::string& label,
                             std::chrono::milliseconds timeout) {
  return waitForPicture(*x, viewWindow, accept, label, timeout, last);
}

void E2ESession::scroll(int px, int py, int steps) {
  x->pointerTo(viewWindow, px, py);
  const unsigned wheel = steps > 0 ? 4 : 5;
  for (int i = 0; i < std::abs(steps); ++i) {
    x->click(wheel);
  }
}

void E2ESession::click(int px, int py, unsigned button) {
  x->pointerTo(viewWindow, px, py);
  x->click(button);
}

void E2ESession::pointerTo(int px, int py) { x->pointerTo(viewWindow, px, py); }

void E2ESession::drag(int x0, int x1, int py) {
  x->pointerTo(viewWindow, x0, py);
  x->button(1, true);
  const int step = x1 > x0 ? 10 : -10;
  for (int px = x0 + step; (step > 0) ? px < x1 : px > x1; px += step) {
    x->pointerTo(viewWindow, px, py);
  }
  x->pointerTo(viewWindow, x1, py);
  x->button(1, false);
}

void E2ESession::viewKeys(const std::vector<unsigned long>& keysyms) {
  x->pointerTo(viewWindow, 200, 200);
  x->keys(keysyms);
}

void E2ESession::hostKeys(const std::vector<unsigned long>& keysyms) {
  // Without a window manager keys go to the window under the pointer: the
  // menu bar above the view, right of its items.
  x->pointerTo(x->topLevelOf(viewWindow), 300, 10);
  x->keys(keysyms);
}

bool E2ESession::saveState(const std::string& target) {
  hostKeys({XK_Control_L, XK_s});
  std::optional<WindowId> dialog;
  if (!pollFor(std::chrono::seconds(20),
               [&] { return (dialog = x->findTopLevel("Save State")).has_value(); })) {
    ADD_FAILURE() << "jalv's save dialog never appeared";
    return false;
  }
  // The name field has the focus; a whole path names the folder to create.
  x->pointerTo(*dialog, 300, 200);
  x->type(target);
  // Return may first go to the name field's completion, which GTK looks up
  // while the path is typed: press it again until the dialog is done.
  const std::string state = target + "/state.ttl";
  bool saved = false;
  for (int attempt = 0; attempt < 5 && !saved; ++attempt) {
    x->keys({XK_Return});
    saved = pollFor(std::chrono::seconds(3),
                    [&] { return std::filesystem::exists(state) && !x->findTopLevel("Save State"); });
  }
  if (!saved) {
    const std::string path = keptPicture("save-dialog");
    x->captureScreen().savePpm(path);
    ADD_FAILURE() << "jalv wrote no " << state << "; the screen is kept in " << path;
    return false;
  }
  return true;
}

}  // namespace korvane::test::e2e

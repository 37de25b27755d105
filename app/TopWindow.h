// The program's own top-level X11 window, on a display connection of its
// own: the parent the interface embeds its view into. It keeps the view
// sized to itself and tells when the user asks to close it.
#pragma once

#include <string>

struct _XDisplay;

namespace korvane::app {

class TopWindow {
 public:
  /// Opens $DISPLAY and maps a window of width x height titled title;
  /// throws std::runtime_error with one line without a display.
  TopWindow(int width, int height, const std::string& title);
  ~TopWindow();
  TopWindow(const TopWindow&) = delete;
  TopWindow& operator=(const TopWindow&) = delete;

  /// The window's X11 id, for ui:parent.
  unsigned long window() const { return top; }
  /// The view embedded in the window, sized to it from now on.
  void embed(unsigned long view);
  /// Handles the events that have arrived; false once the user asked to close.
  bool handleEvents();
  /// The display connection's file descriptor, to wait on.
  int fd() const;
  /// The display connection.
  _XDisplay* connection() const { return display; }

 private:
  _XDisplay* display = nullptr;
  unsigned long top = 0;
  unsigned long child = 0;
  unsigned long deleteWindow = 0;  // the WM_DELETE_WINDOW atom
  int width;
  int height;
};

}  // namespace korvane::app

// The interface instance. The host's thread constructs it (through
// instantiate), delivers the plug-in's messages to port_event and destroys
// it (cleanup); everything else runs on the instance's own interface thread:
// the pugl world and view, the OpenGL context, the Spectrum's drawing side,
// the window events, the pointer gestures and the frame loop.
//
// Threads meet in few places:
//   - setup_done: instantiate waits until the view exists (or failed);
//   - state_received: set once the plug-in's first settings with its sample
//     rate are stored; until then the view draws the defaults with a line
//     saying it waits, and ignores the gestures, so none is sent that the
//     plug-in's answer would silently undo;
//   - handed_over: instantiate has handed the view to the host; from then
//     on the interface thread asks again for the settings while no answer
//     has come (a host may drop what the plug-in sends before that);
//   - the view settings, one record under settings_lock, written by either
//     side and read whole; the sample rate, an atomic;
//   - send_lock: the host's write function is called by one sender at a time;
//   - spectrum_lock: the host thread holds it while it feeds one message to
//     the Spectrum; the interface thread takes it only
//     to publish, replace or withdraw the Spectrum, so the host thread never
//     touches one that is being destroyed and never waits on FFT planning.
#pragma once

#include "common/MessageURIDs.h"
#include "common/SettingsWire.h"
#include "common/ViewSettings.h"
#include "ui/DoubleClick.h"
#include "ui/support/Semaphore.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <pugl/pugl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class FreeTypeFont;
class Spectrum;

/// True for a scale factor the view can be drawn at: 0.5 to 4.
inline bool saneScale(double factor) { return factor >= 0.5 && factor <= 4.0; }

class KorvaneUI {
 public:
  /// Queries the features, maps the vocabulary, starts the interface thread
  /// and asks the plug-in for its settings (host thread). Throws when a
  /// required feature is missing, memory runs out or the thread cannot start.
  KorvaneUI(const LV2UI_Descriptor* descriptor, const char* plugin_uri, const char* bundle_path,
            LV2UI_Write_Function write_function, LV2UI_Controller controller, LV2UI_Widget* widget,
            const LV2_Feature* const* features);
  /// Ends the frame loop, joins the interface thread and frees the rest;
  /// never blocks on the plug-in (host thread).
  ~KorvaneUI();

  KorvaneUI(const KorvaneUI&) = delete;
  KorvaneUI& operator=(const KorvaneUI&) = delete;
  KorvaneUI(KorvaneUI&&) = delete;
  KorvaneUI& operator=(KorvaneUI&&) = delete;

  /// Waits for the view's set-up; its X11 window, or null when it failed (host thread, once).
  LV2UI_Widget getNativeView();
  /// instantiate is about to hand the view to the host: the host delivers
  /// the plug-in's events from now on (host thread, once).
  void handedOver() { handed_over = true; }
  /// Whether the user has closed the view (q, Escape, the close request)
  /// and it is gone from the screen (any thread).
  bool userClosed() const { return user_closed.load(); }

  /// One event from the plug-in (host thread).
  void port_event(uint32_t port_index, uint32_t buffer_size, uint32_t format, const void* buffer);
  /// The stored view settings, as one record (either thread).
  ViewSettings currentSettings() const;

 private:
  // ---- interface thread: window, context and frame loop -----------------

  /// The interface thread's body: setupPugl, then eventLoop; an exception
  /// is logged, never passed on, and the view goes with it.
  void threadMain();
  /// Creates the world and the view, realizes and shows it; posts
  /// setup_done on every way out.
  void setupPugl();
  /// Drives pugl once per display frame until quit_requested, then frees
  /// the view and the world. A view the user closed is hidden and kept
  /// until then.
  void eventLoop();
  /// The pugl event function: forwards to the instance the view carries.
  static PuglStatus onEvent(PuglView* view, const PuglEvent* event);
  /// Routes one event of the view.
  PuglStatus onEvent(PuglView* view, const PuglEvent& event);
  /// Loads OpenGL, builds the Spectrum and its drawing objects, sends UIOn.
  PuglStatus setupGL();
  /// Sends UIOff and destroys the Spectrum (context current).
  void teardownGL();
  /// Takes the view's new size (pixels) and the band where scrolling acts.
  void onConfigure(int width, int height);
  /// Draws one frame, or tears a closed view's OpenGL side down (context current).
  void onExpose();
  /// Frees the view (unrealize: teardownGL) and the world, whichever exist.
  void freeView();
  /// Asks the plug-in again for its settings when the view was handed over
  /// and no answer has come for a while; a bounded number of times.
  void askAgainForSettings();

  // ---- interface thread: pointer gestures --------------------------------

  /// Wheel over the spectrum band: narrows (dy > 0) or widens the dB range
  /// around the level under the pointer; y in pixels from the top.
  void onScroll(int y, int dy);
  /// Secondary button: switches the frequency axis; middle: switches peak
  /// hold; primary: starts a drag, and a double click resets the view.
  void onButtonPress(const PuglButtonEvent& event);
  /// Primary button: ends a drag.
  void onButtonRelease(const PuglButtonEvent& event);
  /// A drag on the linear axis moves its upper frequency, 50 Hz per pixel;
  /// any motion moves the read-out with the pointer.
  void onMotion(const PuglMotionEvent& event);
  /// The pointer entered (true) or left the view, at (x, y).
  void onCrossing(bool entered, double x, double y);

  // ---- messages ----------------------------------------------------------

  /// Feeds a RawAudio object's frames to the Spectrum (host thread).
  void recv_raw_audio(const LV2_Atom_Object* object);
  /// Takes over the plug-in's settings and sample rate (host thread).
  void recv_ui_state(const LV2_Atom_Object* object);
  /// Hands the current view settings to the Spectrum, if there is one
  /// (interface thread, before each frame is decided and drawn).
  void setSpectrum();
  /// Sends UIOn: the plug-in starts streaming raw audio (interface thread).
  void send_ui_enable();
  /// Sends UIOff: the plug-in stops streaming (interface thread).
  void send_ui_disable();
  /// Sends UISendState: asks the plug-in for its settings (host thread at
  /// construction, interface thread when it asks again).
  void send_ui_send_state();
  /// Sends the stored view settings (interface thread).
  void send_ui_state();

  /// Sends an object without properties.
  void send_bare(LV2_URID otype);
  /// Applies the view settings to s (interface thread).
  void applySettings(Spectrum& s);
  /// Rebuilds the Spectrum when the plug-in's sample rate differs from the
  /// one it was built for (interface thread, context current).
  void followSampleRate();
  /// True when the next update pass should draw: a close to carry out, a
  /// rate to follow, the waiting line to show or take away, or a picture
  /// that changes.
  bool frameWanted();
  /// Replaces the stored settings by what the view draws for them, so that
  /// a gesture never starts from, or sends, a value outside their ranges;
  /// returns them.
  ViewSettings settleSettings();
  /// Stores a whole record of settings (either thread).
  void storeSettings(const ViewSettings& s);
  /// The full view: dB range -180 .. 0, the linear axis up to half the
  /// rate, the axis type kept, the held maxima forgotten; sent.
  void resetView();
  /// The sample rate for the gestures' arithmetic: the stored one when it is
  /// a positive number, else the default.
  float gestureRate() const;
  /// Logs, in one line, why no view could be made of a realize that failed.
  void logRealizeFailure(PuglStatus status);
  /// Draws the line that says the view waits for the plug-in (context current).
  void drawWaiting();

  /// Where the view stands after the user closed it (q, Escape, the close
  /// request): the OpenGL side goes at the next expose and the window is
  /// hidden, but the window itself lives until cleanup, since the host may
  /// still address it.
  enum class ViewStage {
    open,
    closing,    // asked to close: torn down at the next expose
    torn_down,  // the OpenGL side is gone; the window is to be hidden
    hidden,
  };

  /// The host's ui:scaleFactor among its options, 0 when it gives none
  /// (or one that is no usable factor).
  float hostScaleFactor(const LV2_Options_Option* options) const;

  LV2_Atom_Forge forge;
  LV2_URID_Map* map;  // the host's
  LV2_Log_Logger logger;
  std::unique_ptr<MessageURIDs> urids;
  std::unique_ptr<SettingURIDs> setting_urids;
  alignas(8) uint8_t message_buffer[4096];
  LV2UI_Write_Function write_function;  // the host's
  LV2UI_Controller controller;          // the host's
  // A copy: the Spectrum's font is found there whenever it is rebuilt,
  // long after instantiate, and the host's text need not live that long.
  std::string bundle_path;
  void* parent_window;  // the host's X11 window
  std::thread ui_thread;
  Semaphore setup_done;
  std::atomic<bool> state_received;  // the plug-in's first settings with its rate are stored
  std::atomic<bool> handed_over;     // instantiate has handed the view to the host
  // Interface thread: when the settings are next asked for again, and how
  // many times they have been.
  std::chrono::steady_clock::time_point next_request{};
  int requests_repeated = 0;
  bool view_realized;  // written before setup_done is posted, read after the wait
  std::atomic<bool> quit_requested;
  ViewStage view_stage;            // interface thread
  bool waiting_shown = false;      // interface thread: the last frame drew the waiting line
  std::atomic<bool> user_closed;   // set once the closed view is hidden; read by the host's idle
  std::atomic<float> sample_rate;  // Hz, the plug-in's
  // The view settings as stored (received or changed by a gesture), only
  // ever copied whole in or out under their lock. Taken last: it may be
  // taken under spectrum_lock, never the other way round.
  mutable std::mutex settings_lock;
  ViewSettings settings;
  PuglWorld* world;
  PuglView* view;
  float frame_rate;     // frames per second, always positive once set
  double frame_period;  // seconds
  int view_width;       // pixels
  int view_height;      // pixels
  int band_top;         // pixels from the top: the spectrum band
  int band_bottom;
  bool bounded_noted = false;  // the host's window was once larger than the view draws
  bool dragging;
  int drag_x;  // pixels, the last drag step
  int drag_y;
  DoubleClick double_click;  // primary presses
  bool pointer_over;         // the pointer is over the view: the read-out follows it
  double pointer_x;          // pixels from the left
  double pointer_y;          // pixels from the top
  float host_scale;          // the host's ui:scaleFactor, 0 when it gave none that is usable
  float view_scale;          // labels and line widths: the host's factor, else the display's, else 1
  float refused_rate;        // Hz, a rate the Spectrum could not be rebuilt for (0: none)
  std::mutex send_lock;      // forge, message_buffer and the write function
  std::mutex spectrum_lock;  // the spectrum pointer, against the host thread
  std::unique_ptr<Spectrum> spectrum;
  std::unique_ptr<FreeTypeFont> waiting_font;  // interface thread, context current
  // The window's swap leaves the back buffer as drawn: the Spectrum draws
  // into a target that keeps its pixels.
  bool back_buffer_kept = false;
  // A GPU rasterises the trace's line strips and the fills' triangle strips
  // for next to nothing; where the rasteriser runs on the CPU, the trace's
  // picture made directly and the fills drawn in columns are cheaper.
  bool gpu_strips = false;

  static_assert(std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

  // Test code only (defined there): hands the instance a Spectrum built
  // without OpenGL and reads the stored settings, with no window at all.
  friend class KorvaneUIProbe;
};

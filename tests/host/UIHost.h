// A small LV2 host for the interface: it loads korvane_ui from the built
// bundle, offers the URID map, a capturing log and an X11 parent window,
// runs instantiate, port_event and cleanup on a host thread of its own, and
// records every call of its write function.
//
//   UIHost ui;                                   // parent window 800 x 600
//   ASSERT_TRUE(ui.instantiate());               // the view is embedded and sized
//   ui.portEvent(ui.messages().uiState(-180, 0, 24000, false, 48000));
//   ui.waitFor([&] { return ui.countWrites(ui.urids().UIOn) == 1; });
//   ui.cleanup();
//
// The test thread owns the object; the write function may be called from
// any thread.
#pragma once

#include "host/HostThread.h"
#include "host/ParentWindow.h"
#include "support/LogCapture.h"
#include "support/MessageForge.h"
#include "support/UridMap.h"

#include <lv2/ui/ui.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvane::test {

/// One call of the host's write function, copied.
struct WrittenMessage {
  uint32_t port = 0;
  uint32_t size = 0;
  uint32_t protocol = 0;
  std::vector<uint8_t> bytes;  // size bytes from the buffer handed over
  std::thread::id thread;      // the thread that called
};

/// What the host offers when it instantiates the interface.
struct UIOptions {
  bool withMap = true;     // LV2_URID__map
  bool withLog = true;     // LV2_LOG__log (without it the interface logs to stderr)
  bool withParent = true;  // LV2_UI__parent
  int width = 800;         // the parent window; the view is sized to it
  int height = 600;
  bool sizeView = true;  // resize the embedded view to the parent, as a host does
  // The interface module to load instead of the bundle's korvane_ui.so (a
  // test build of it); the bundle path handed to instantiate stays the bundle's.
  std::string module = {};
  // The URID map to offer instead of one of the host's own: a host has one
  // map for a plug-in and all its interfaces (it outlives the UIHost).
  UridMap* map = nullptr;
  // ui:scaleFactor among the host's LV2 options; no options feature when unset.
  std::optional<float> scaleFactor = std::nullopt;
  // Drop the plug-in's events that arrive while instantiate runs, as a host
  // does that takes them only once it holds the interface's handle.
  bool dropEventsWhileInstantiating = false;
};

class UIHost {
 public:
  /// Loads the module from the bundle and maps the parent window; throws
  /// std::runtime_error when either fails.
  explicit UIHost(UIOptions options = {});
  /// Cleans up a live instance, then unloads the module.
  ~UIHost();

  UIHost(const UIHost&) = delete;
  UIHost& operator=(const UIHost&) = delete;

  /// The module's lv2ui_descriptor(index).
  const LV2UI_Descriptor* descriptor(uint32_t index = 0) const;
  /// Instantiates on the host thread with descriptor 0; true when a handle
  /// came back (the widget is then embedded and, by default, sized).
  bool instantiate(const char* pluginUri = nullptr);
  /// Runs cleanup on the host thread once the queued port events are out;
  /// nothing without an instance.
  void cleanup();
  /// True between a successful instantiate and cleanup.
  bool live() const { return handle != nullptr; }
  /// The handle instantiate returned (null when it failed).
  LV2UI_Handle instance() const { return handle; }
  /// The widget instantiate handed back, as an X11 window id.
  XWindow widget() const { return view; }

  /// Queues port_event(port 1, atom_eventTransfer) with a copy of the atom,
  /// as a host delivers one notify event; returns at once.
  void portEvent(const std::vector<uint8_t>& atom);
  /// Queues port_event with a copy of size bytes at buffer.
  void portEvent(const void* buffer, uint32_t size, uint32_t protocol, uint32_t port);
  /// Waits until every queued port event has been delivered.
  void drain() { host.drain(); }
  /// Port events queued and not yet delivered.
  size_t pendingEvents() { return host.pending(); }
  /// How many events of this otype were dropped while instantiate ran
  /// (dropEventsWhileInstantiating).
  int droppedEarly(LV2_URID otype);

  /// A copy of every write so far, in order.
  std::vector<WrittenMessage> writes();
  /// How many writes carried an object of this otype.
  int countWrites(LV2_URID otype);
  /// The view settings of every UIState written so far, in order.
  std::vector<ViewSettings> writtenSettings();
  /// Forgets the writes recorded so far.
  void clearWrites();
  /// Called after each write is recorded, on the writing thread (a session
  /// forwards the messages to its plug-in); empty to remove.
  void onWrite(std::function<void(const WrittenMessage&)> hook);

  /// Polls predicate until it holds or seconds have passed; its last answer.
  static bool waitFor(const std::function<bool()>& predicate, double seconds = 20.0);

  UridMap& uridMap() { return map; }
  LogCapture& log() { return logs; }
  MessageForge& messages() { return forge; }
  const MessageURIDs& urids() const { return forge.urids(); }
  ParentWindow& parent() { return *window; }
  HostThread& hostThread() { return host; }
  /// The thread that runs instantiate, port_event and cleanup.
  std::thread::id hostThreadId();

 private:
  static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                    const void* buffer);

  UIOptions options;
  UridMap ownMap;
  UridMap& map;  // ownMap, or the one the options name
  LogCapture logs;
  MessageForge forge;
  std::unique_ptr<ParentWindow> window;
  void* library = nullptr;
  LV2UI_DescriptorFunction descriptorFunction = nullptr;
  LV2UI_Handle handle = nullptr;
  XWindow view = 0;
  std::mutex writesLock;
  std::vector<WrittenMessage> written;
  std::atomic<bool> instantiating{false};
  std::vector<LV2_URID> droppedOtypes;  // under writesLock
  std::function<void(const WrittenMessage&)> hook;
  HostThread host;  // last: it stops before anything its tasks use goes away
};

}  // namespace korvane::test

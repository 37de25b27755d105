#include "app/Standalone.h"

#include "app/AudioCycle.h"
#include "app/Bundle.h"
#include "app/JackClient.h"
#include "app/MessageRing.h"
#include "app/SettingsFile.h"
#include "app/TopWindow.h"
#include "app/UridTable.h"

#include <X11/Xlib.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace korvane::app {

namespace {

// Set by SIGINT, SIGTERM and SIGHUP; the main loop ends on it.
volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int /*signal*/) { stopRequested = 1; }

void catchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
}

// The view is destroyed by the interface's own thread, and a request of
// ours about it may still be on its way (the window's resize): the errors
// that come back on our display are nothing to end the process for. Those
// of other connections go to the handler that was there before.
XErrorHandler previousHandler = nullptr;
Display* ownDisplay = nullptr;

int onXError(Display* display, XErrorEvent* error) {
  if (display == ownDisplay) {
    return 0;
  }
  return previousHandler ? previousHandler(display, error) : 0;
}

// The modules' log lines go to standard error as they are.
int logVPrintf(LV2_Log_Handle /*handle*/, LV2_URID /*type*/, const char* format, va_list args) {
  return std::vfprintf(stderr, format, args);
}

int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = logVPrintf(handle, type, format, args);
  va_end(args);
  return n;
}

// The interface's end of the rings: what it writes goes to the plug-in's
// control port. It writes from its own thread and from ours, so the one
// writer that the ring allows is made by a lock here, off the audio thread.
struct ViewLink {
  MessageRing* toPlugin;
  LV2_URID eventTransfer;
  std::mutex writing;

  static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                    const void* buffer) {
    auto* self = static_cast<ViewLink*>(const_cast<void*>(controller));
    // Only whole atoms for the control port: an atom's header and as many
    // bytes as it says, nothing more, nothing less.
    if (!self || port != 0 || protocol != self->eventTransfer || !buffer || size < sizeof(LV2_Atom) ||
        size - sizeof(LV2_Atom) != static_cast<const LV2_Atom*>(buffer)->size ||
        size > AudioCycle::kControlBytes / 2) {
      return;
    }
    std::lock_guard<std::mutex> guard(self->writing);
    self->toPlugin->push(buffer, size);
  }
};

// One plug-in instance, cleaned up when it goes.
struct PluginInstance {
  const LV2_Descriptor* descriptor;
  LV2_Handle handle;
  ~PluginInstance() {
    if (handle) {
      descriptor->cleanup(handle);
    }
  }
};

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int run(const Options& options) {
  catchStopSignals();
  std::unique_ptr<JackClient> jack;
  try {
    jack = std::make_unique<JackClient>(options.name);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvane: %s\n", e.what());
    return 1;
  }
  const Bundle bundle;

  UridTable urids;
  LV2_Log_Log log = {nullptr, logPrintf, logVPrintf};
  const LV2_Feature mapFeature = {LV2_URID__map, urids.mapFeature()};
  const LV2_Feature unmapFeature = {LV2_URID__unmap, urids.unmapFeature()};
  const LV2_Feature logFeature = {LV2_LOG__log, &log};
  const LV2_Feature* pluginFeatures[] = {&mapFeature, &unmapFeature, &logFeature, nullptr};

  PluginInstance plugin{bundle.plugin(), bundle.plugin()->instantiate(bundle.plugin(), jack->sampleRate(),
                                                                      bundle.path().c_str(), pluginFeatures)};
  if (!plugin.handle) {
    throw Failure("the plug-in could not be instantiated");
  }
  const auto* state =
      plugin.descriptor->extension_data
          ? static_cast<const LV2_State_Interface*>(plugin.descriptor->extension_data(LV2_STATE__interface))
          : nullptr;

  // The settings of the last run, before the first cycle.
  StateBridge bridge(urids);
  const std::string settingsPath = SettingsPath();
  Settings saved;
  if (const auto restored = settingsPath.empty() ? std::nullopt : ReadSettingsFile(settingsPath)) {
    bridge.restore(state, plugin.handle, *restored);
    saved = *restored;
  } else {
    // Nothing to restore, or a damaged file: the defaults, and the file is
    // left alone until the settings change.
    saved = bridge.save(state, plugin.handle);
  }
  const auto saveIfChanged = [&] {
    Settings now = bridge.save(state, plugin.handle);
    if (now != saved && !settingsPath.empty()) {
      WriteSettingsFile(settingsPath, now);
    }
    saved = std::move(now);
  };

  // A second of raw audio at 96 kHz and more each way.
  MessageRing toPlugin(size_t{AudioCycle::kControlBytes} * 4);
  MessageRing toView(size_t{4} << 20);
  AudioCycle cycle(plugin.descriptor, plugin.handle, urids.mapFeature(), toPlugin, toView);

  TopWindow window(options.width, options.height, "Korvane");
  ownDisplay = window.connection();
  ViewLink link{&toPlugin, urids.map(LV2_ATOM__eventTransfer), {}};
  const LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(window.window())};
  const LV2_Feature idleFeature = {LV2_UI__idleInterface, nullptr};
  const LV2_Feature* uiFeatures[] = {&mapFeature,    &unmapFeature, &logFeature,
                                     &parentFeature, &idleFeature,  nullptr};
  const LV2UI_Descriptor* ui = bundle.ui();
  LV2UI_Widget widget = nullptr;
  LV2UI_Handle view = ui->instantiate(ui, plugin.descriptor->URI, bundle.path().c_str(), &ViewLink::write,
                                      &link, &widget, uiFeatures);
  if (!view) {
    throw Failure("the view could not be opened");
  }
  const auto* idle = ui->extension_data
                         ? static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface))
                         : nullptr;
  window.embed(reinterpret_cast<uintptr_t>(widget));

  jack->activate(cycle);
  if (!options.connections.empty()) {
    for (const auto& [left, right] : options.connections) {
      jack->connectInput(left, 0);
      jack->connectInput(right, 1);
    }
  } else if (!options.noConnect) {
    const std::vector<std::string> capture = jack->physicalCapture();
    for (size_t i = 0; i < capture.size(); ++i) {
      jack->connectInput(capture[i], static_cast<int>(i));
    }
  }

  // The host's user-interface loop: the plug-in's events to the interface,
  // the window's events, the interface's idle, the settings when they change.
  std::vector<uint64_t> event(toView.largestMessage() / sizeof(uint64_t) + 1);
  uint64_t delivered = cycle.delivered();
  int status = 0;
  for (;;) {
    while (toView.pop(event.data(), event.size() * sizeof(uint64_t))) {
      const auto* atom = reinterpret_cast<const LV2_Atom*>(event.data());
      ui->port_event(view, 1, static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size), link.eventTransfer,
                     event.data());
    }
    if (!window.handleEvents() || (idle && idle->idle(view) != 0) || stopRequested) {
      break;
    }
    if (jack->serverGone()) {
      std::fprintf(stderr, "korvane: the JACK server went away\n");
      status = 1;
      break;
    }
    if (const uint64_t now = cycle.delivered(); now != delivered) {
      delivered = now;
      saveIfChanged();
    }
    pollfd wait = {window.fd(), POLLIN, 0};
    poll(&wait, 1, 5);
  }

  jack.reset();
  saveIfChanged();
  ui->cleanup(view);
  return status;
}

}  // namespace

int RunStandalone(const Options& options) {
  // Our window's connection and the interface's are used from two threads.
  XInitThreads();
  previousHandler = XSetErrorHandler(onXError);
  try {
    return run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvane: %s\n", e.what());
    return 1;
  }
}

}  // namespace korvane::app

// The interface library's entry points: the descriptor the host finds
// through lv2ui_descriptor and the four functions it calls (host thread).
// Each forwards to the KorvaneUI instance; no exception reaches the host.
#include "ui/KorvaneUI.h"

#include "common/KorvaneURI.h"

#include <lv2/core/lv2_util.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstring>

namespace {

LV2UI_Handle instantiate(const LV2UI_Descriptor* descriptor, const char* plugin_uri, const char* bundle_path,
                         LV2UI_Write_Function write_function, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
  if (!plugin_uri || std::strcmp(plugin_uri, KORVANE_URI) != 0) {
    return nullptr;
  }
  KorvaneUI* ui = nullptr;
  try {
    ui = new KorvaneUI(descriptor, plugin_uri, bundle_path, write_function, controller, widget, features);
  } catch (...) {
    LV2_URID_Map* map = nullptr;
    LV2_Log_Log* log = nullptr;
    const char* missing =
        lv2_features_query(features, LV2_URID__map, &map, true, LV2_LOG__log, &log, false, nullptr);
    if (missing) {
      std::puts("KorvaneUI instantiate error allocating KorvaneUI.");
      std::printf("Missing feature <%s>\n", missing);
      std::fflush(stdout);
      return nullptr;
    }
    LV2_Log_Logger logger;
    lv2_log_logger_init(&logger, map, log);
    lv2_log_error(&logger, "KorvaneUI instanitate error allocaing KorvaneUI.\n");
    return nullptr;
  }
  LV2UI_Widget native = ui->getNativeView();
  if (!native) {
    delete ui;
    return nullptr;
  }
  if (widget) {
    *widget = native;
  }
  ui->handedOver();
  return ui;
}

void cleanup(LV2UI_Handle handle) {
  if (handle) {
    delete static_cast<KorvaneUI*>(handle);
  }
}

void port_event(LV2UI_Handle handle, uint32_t port_index, uint32_t buffer_size, uint32_t format,
                const void* buffer) {
  if (handle) {
    static_cast<KorvaneUI*>(handle)->port_event(port_index, buffer_size, format, buffer);
  }
}

// The host calls idle now and then on its own thread. The view runs on a
// thread of its own and needs nothing of it; the answer tells the host
// whether the user closed the view (non-zero: closed), so that a host that
// listens can take its own window down instead of showing an empty one.
int idle(LV2UI_Handle handle) { return handle && static_cast<KorvaneUI*>(handle)->userClosed() ? 1 : 0; }

const LV2UI_Idle_Interface idle_interface = {idle};

// The idle interface alone: no show or resize interface.
const void* extension_data(const char* uri) {
  return uri && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idle_interface : nullptr;
}

const LV2UI_Descriptor ui_descriptor = {KORVANE_UI_URI, instantiate, cleanup, port_event, extension_data};

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &ui_descriptor : nullptr;
}

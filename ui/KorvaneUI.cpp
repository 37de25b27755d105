// The instance's construction and destruction, and the start of the
// interface thread.
#include "ui/KorvaneUI.h"

#include "common/Levels.h"
#include "ui/analysis/Spectrum.h"
#include "ui/draw/FreeTypeFont.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

// Takes the first option that passes all the tests in the loop and looks no further, even when its
// factor is refused: 2.0 comes back as 2.0, while 8.0 gives 0 and leaves setupGL to ask the
// display. Uses map, so the features must have been queried first.
float KorvaneUI::hostScaleFactor(const LV2_Options_Option* options) const {
  if (options == nullptr) {
    return 0.0f;
  }
  const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
  const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
  // The array ends at an entry whose key and value are both zero; one with only a zero key is
  // still passed over like any other.
  for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
    if (o->key != key || o->context != LV2_OPTIONS_INSTANCE || o->type != floatType ||
        o->size != sizeof(float) || o->value == nullptr) {
      continue;
    }
    float factor = 0.0f;
    // The option's value is an untyped pointer, so the bytes are copied rather than read through a
    // float pointer that might be misaligned.
    std::memcpy(&factor, o->value, sizeof factor);
    // A NaN fails both comparisons in saneScale and so gives 0 as well.
    return saneScale(factor) ? factor : 0.0f;
  }
  return 0.0f;
}

// ---------------------------------------------------------------------------
// The instance (host thread)
// ---------------------------------------------------------------------------

KorvaneUI::KorvaneUI(const LV2UI_Descriptor*, const char*, const char* bundle_path,
                     LV2UI_Write_Function write_function, LV2UI_Controller controller, LV2UI_Widget*,
                     const LV2_Feature* const* features)
    : forge(),
      map(nullptr),
      logger(),
      message_buffer(),
      write_function(write_function),
      controller(controller),
      bundle_path(bundle_path ? bundle_path : ""),
      parent_window(nullptr),
      setup_done(0),
      state_received(false),
      handed_over(false),
      view_realized(false),
      quit_requested(false),
      view_stage(ViewStage::open),
      user_closed(false),
      sample_rate(kDefaultSampleRate),
      world(nullptr),
      view(nullptr),
      frame_rate(0.0f),
      frame_period(0.0),
      view_width(0),
      view_height(0),
      band_top(0),
      band_bottom(0),
      dragging(false),
      drag_x(0),
      drag_y(0),
      pointer_over(false),
      pointer_x(0.0),
      pointer_y(0.0),
      host_scale(0.0f),
      view_scale(1.0f),
      refused_rate(0.0f) {
  LV2_Log_Log* log = nullptr;
  const LV2_Options_Option* options = nullptr;
  const char* missing =
      lv2_features_query(features, LV2_URID__map, &map, true, LV2_UI__parent, &parent_window, true,
                         LV2_LOG__log, &log, false, LV2_OPTIONS__options, &options, false, nullptr);
  if (missing) {
    std::printf("Missing feature <%s>\n", missing);
    std::fflush(stdout);
    throw std::runtime_error("missing feature");
  }
  urids = std::make_unique<MessageURIDs>(map);
  setting_urids = std::make_unique<SettingURIDs>(map);
  lv2_atom_forge_init(&forge, map);
  lv2_log_logger_init(&logger, map, log);
  lv2_log_note(&logger, "KorvaneUI::KorvaneUI logger initialized.\n");
  host_scale = hostScaleFactor(options);

  // The request goes out before the thread starts, so that it is always
  // the first message, ahead of the UIOn that the thread sends once its
  // view exists.
  send_ui_send_state();
  try {
    ui_thread = std::thread([this] { threadMain(); });
  } catch (...) {
    lv2_log_error(&logger, "KorvaneUI::KorvaneUI Couldn't start thread.\n");
    throw;
  }
}

KorvaneUI::~KorvaneUI() {
  // The loop ends within one display frame, the plug-in's answer or not.
  quit_requested = true;
  if (ui_thread.joinable()) {
    ui_thread.join();
  }
  spectrum.reset();
  // What the view's thread and the driver's threads freed stays with malloc
  // (in their arenas, too) unless handed back: a host that opens and closes
  // the view again and again would grow by it each time.
  malloc_trim(0);
}

LV2UI_Widget KorvaneUI::getNativeView() {
  // The wait also orders memory: view and view_realized are plain members written by the interface
  // thread.
  setup_done.wait();
  if (!view_realized) {
    return nullptr;
  }
  return reinterpret_cast<LV2UI_Widget>(puglGetNativeView(view));
}

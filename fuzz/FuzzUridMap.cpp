/*
 * Numbers URIs in the order they are first asked for and gives a repeated URI its earlier number.
 * The constructor runs the fixed table through map before a library can ask, and later requests
 * come through the C callback, whose handle leads back to the same method. The log callbacks
 * discard what they get.
 */
#include "FuzzUridMap.h"

#include "common/MessageURIDs.h"

#include <lv2/atom/atom.h>
#include <lv2/parameters/parameters.h>

#include <cstdarg>

namespace korvane::fuzz {

namespace {

// The fixed order of the first URIDs: the message vocabulary, then the atom
// types the forge maps for itself. Append only: the seeds depend on it.
const char* const kFixedOrder[] = {
    LV2_ATOM__Vector,   LV2_ATOM__Bool,          LV2_ATOM__Float,
    LV2_ATOM__Int,      LV2_ATOM__eventTransfer, LV2_PARAMETERS__sampleRate,
    KORVANE__RawAudio,  KORVANE__nChannels,      KORVANE__audioData,
    KORVANE__UIOn,      KORVANE__UIOff,          KORVANE__UISendState,
    KORVANE__UIState,   KORVANE__ui_dB_min,      KORVANE__ui_dB_max,
    KORVANE__ui_log,    KORVANE__ui_linFreq,     LV2_ATOM__Blank,
    LV2_ATOM__Chunk,    LV2_ATOM__Double,        LV2_ATOM__Literal,
    LV2_ATOM__Long,     LV2_ATOM__Object,        LV2_ATOM__Path,
    LV2_ATOM__Property, LV2_ATOM__Resource,      LV2_ATOM__Sequence,
    LV2_ATOM__String,   LV2_ATOM__Tuple,         LV2_ATOM__URI,
    LV2_ATOM__URID,     KORVANE__ui_peakHold,
};

LV2_URID map_uri(LV2_URID_Map_Handle handle, const char* uri) {
  return static_cast<FuzzUridMap*>(handle)->map(uri);
}

int drop_printf(LV2_Log_Handle, LV2_URID, const char*, ...) { return 0; }

int drop_vprintf(LV2_Log_Handle, LV2_URID, const char*, va_list) { return 0; }

}  // namespace

FuzzUridMap::FuzzUridMap() : map_data{this, map_uri}, log_data{this, drop_printf, drop_vprintf} {
  for (const char* uri : kFixedOrder) {
    map(uri);
  }
}

LV2_URID FuzzUridMap::map(const char* uri) {
  // Held across lookup and insert, so two threads asking for the same new URI get one number.
  const std::lock_guard<std::mutex> hold(lock);
  const auto found = ids.find(uri);
  if (found != ids.end()) {
    return found->second;
  }
  uris.emplace_back(uri);
  // Counted after the append: the first URI, LV2_ATOM__Vector, gets 1, and 0, which LV2 reserves,
  // is never given out.
  const auto id = static_cast<LV2_URID>(uris.size());
  ids.emplace(uris.back(), id);
  return id;
}

}  // namespace korvane::fuzz

// The URID map (and unmap) a test host hands to the plug-in.
#pragma once

#include <lv2/urid/urid.h>

#include <deque>
#include <string>
#include <unordered_map>

namespace korvane_test {

/// Maps each URI to a stable number from 1 up; not thread-safe (the
/// plug-in maps only while it is constructed).
class UridMap {
 public:
  UridMap();
  UridMap(const UridMap&) = delete;
  UridMap& operator=(const UridMap&) = delete;

  /// The URID of a URI, mapping it on first use.
  LV2_URID map(const char* uri);
  /// The URI of a URID, or null for one never handed out.
  const char* unmap(LV2_URID urid) const;

  /// Makes map throw std::bad_alloc for this one URI, as a failing host might.
  void throw_on(std::string uri) { failing = std::move(uri); }

  LV2_URID_Map* map_feature() { return &map_data; }
  LV2_URID_Unmap* unmap_feature() { return &unmap_data; }

 private:
  std::unordered_map<std::string, LV2_URID> ids;
  std::deque<std::string> uris;  // index = URID - 1; stable addresses
  std::string failing;
  LV2_URID_Map map_data;
  LV2_URID_Unmap unmap_data;
};

}  // namespace korvane_test

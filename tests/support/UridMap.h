// The URID map and unmap a test host hands out: every URI gets a stable
// non-zero number for the life of the map. Thread-safe, since the interface
// maps on the host thread while a plug-in in the same session may map on
// another.
#pragma once

#include <lv2/urid/urid.h>

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvane::test {

class UridMap {
 public:
  UridMap();

  UridMap(const UridMap&) = delete;
  UridMap& operator=(const UridMap&) = delete;

  /// The number of uri, mapping it on first use.
  LV2_URID map(const char* uri);
  /// The URI of a mapped number, or null for one never handed out.
  const char* unmap(LV2_URID urid);
  /// The feature data for LV2_URID__map (points into this object).
  LV2_URID_Map* mapFeature() { return &mapData; }
  /// The feature data for LV2_URID__unmap (points into this object).
  LV2_URID_Unmap* unmapFeature() { return &unmapData; }
  /// How many map calls were made so far.
  int mapCalls();
  /// Makes map throw std::bad_alloc for this one URI, as a failing host might.
  void throwOn(std::string uri);

 private:
  std::mutex lock;
  std::unordered_map<std::string, LV2_URID> ids;
  std::deque<std::string> uris;  // uris[urid - 1]; a deque keeps the texts in place
  int calls = 0;
  std::string failing;
  LV2_URID_Map mapData;
  LV2_URID_Unmap unmapData;
};

}  // namespace korvane::test

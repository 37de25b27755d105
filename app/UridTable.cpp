/*
 * Numbers each distinct URI from 1 upwards and looks it up both ways, through a hash map and a
 * vector kept in step under one mutex; the feature callbacks end in the same two methods.
 */
#include "app/UridTable.h"

namespace korvane::app {

UridTable::UridTable()
    : mapData{this,
              [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridTable*>(h)->map(uri); }},
      unmapData{this, [](LV2_URID_Unmap_Handle h, LV2_URID urid) {
                  return static_cast<UridTable*>(h)->unmap(urid);
                }} {}

LV2_URID UridTable::map(const char* uri) {
  if (!uri) {
    return 0;
  }
  std::lock_guard<std::mutex> guard(lock);
  const auto [at, added] = ids.try_emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
  if (added) {
    // Rehashing leaves the map's keys where they are, so this pointer stays valid.
    uris.push_back(&at->first);
  }
  return at->second;
}

const char* UridTable::unmap(LV2_URID urid) {
  std::lock_guard<std::mutex> guard(lock);
  if (urid == 0 || urid > uris.size()) {
    return nullptr;
  }
  return uris[urid - 1]->c_str();
}

}  // namespace korvane::app

/*
 * Numbers URIs in order of first mapping and serves lookups both ways through C callbacks, which
 * find the object again by its address in the handle.
 */
#include "UridMap.h"

#include <new>

namespace korvane_test {

UridMap::UridMap() {
  map_data.handle = this;
  map_data.map = [](LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<UridMap*>(handle)->map(uri);
  };
  unmap_data.handle = this;
  unmap_data.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<UridMap*>(handle)->unmap(urid);
  };
}

LV2_URID UridMap::map(const char* uri) {
  if (!failing.empty() && failing == uri) {
    throw std::bad_alloc();
  }
  const auto found = ids.find(uri);
  if (found != ids.end()) {
    return found->second;
  }
  uris.emplace_back(uri);
  // Counted after the append, so the first URI gets 1 and 0 is never handed out.
  const auto urid = static_cast<LV2_URID>(uris.size());
  ids.emplace(uri, urid);
  return urid;
}

const char* UridMap::unmap(LV2_URID urid) const {
  // Zero needs its own test, since urid - 1 would wrap to a huge index.
  if (urid == 0 || urid > uris.size()) {
    return nullptr;
  }
  return uris[urid - 1].c_str();
}

}  // namespace korvane_test

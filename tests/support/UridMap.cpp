/*
 * Numbers URIs from 1 in the order they are first mapped and answers lookups both ways under one
 * lock. The C callbacks carry the object as their handle, so a host's calls end in the same
 * methods a test calls directly.
 */
#include "support/UridMap.h"

#include <new>

namespace korvane::test {

UridMap::UridMap() {
  mapData.handle = this;
  mapData.map = [](LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<UridMap*>(handle)->map(uri);
  };
  unmapData.handle = this;
  unmapData.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<UridMap*>(handle)->unmap(urid);
  };
}

LV2_URID UridMap::map(const char* uri) {
  std::lock_guard<std::mutex> guard(lock);
  ++calls;
  // Thrown before the lookup, so even a URI already mapped fails, and the call still counts.
  if (!failing.empty() && failing == uri) {
    throw std::bad_alloc();
  }
  auto found = ids.find(uri);
  if (found != ids.end()) {
    return found->second;
  }
  uris.emplace_back(uri);
  // Taken after the append: the first URI gets 1, and 0 stays free for "none".
  const auto urid = static_cast<LV2_URID>(uris.size());
  ids.emplace(uris.back(), urid);
  return urid;
}

const char* UridMap::unmap(LV2_URID urid) {
  std::lock_guard<std::mutex> guard(lock);
  if (urid == 0 || urid > uris.size()) {
    return nullptr;
  }
  return uris[urid - 1].c_str();
}

void UridMap::throwOn(std::string uri) {
  std::lock_guard<std::mutex> guard(lock);
  failing = std::move(uri);
}

int UridMap::mapCalls() {
  std::lock_guard<std::mutex> guard(lock);
  return calls;
}

}  // namespace korvane::test

/*
 * Stores each feature and a pointer to it, keeping the pointer list null-ended after every
 * addition.
 */
#include "support/Features.h"

#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

namespace korvane::test {

OfferedFeatures::OfferedFeatures(UridMap& map, LogCapture& log, bool withMap, bool withLog) {
  // The terminator must exist first, since add() overwrites the last slot and appends a new null.
  pointers.push_back(nullptr);
  if (withMap) {
    add(LV2_URID__map, map.mapFeature());
    add(LV2_URID__unmap, map.unmapFeature());
  }
  if (withLog) {
    add(LV2_LOG__log, log.feature());
  }
}

void OfferedFeatures::add(const char* uri, void* data) {
  features.push_back(LV2_Feature{uri, data});
  pointers.back() = &features.back();
  pointers.push_back(nullptr);
}

}  // namespace korvane::test

// The features a test host offers an instance: the URID map and unmap and
// the log, each only when asked for, and any others the host adds; handed
// over as the null-ended list LV2 expects.
#pragma once

#include "support/LogCapture.h"
#include "support/UridMap.h"

#include <lv2/core/lv2.h>

#include <deque>
#include <vector>

namespace korvane::test {

class OfferedFeatures {
 public:
  /// The map (with the unmap) when withMap, the log when withLog.
  OfferedFeatures(UridMap& map, LogCapture& log, bool withMap, bool withLog);

  OfferedFeatures(const OfferedFeatures&) = delete;
  OfferedFeatures& operator=(const OfferedFeatures&) = delete;

  /// Offers one more feature.
  void add(const char* uri, void* data);
  /// The null-ended list (valid while this object lives and nothing is added).
  const LV2_Feature* const* list() const { return pointers.data(); }

 private:
  std::deque<LV2_Feature> features;  // a deque keeps each one in place
  std::vector<const LV2_Feature*> pointers;
};

}  // namespace korvane::test

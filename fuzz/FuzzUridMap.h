// The URID map the fuzz targets hand to the plug-in and the interface.
//
// Every URI the two libraries use is mapped up front, in a fixed order, so
// that the numbers are the same in every run and the committed seeds (which
// carry URIDs in their bytes) stay meaningful whatever order the libraries
// map in. URIs met later get the next numbers.
#pragma once

#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvane::fuzz {

class FuzzUridMap {
 public:
  /// Maps the fixed table; URIDs start at 1.
  FuzzUridMap();
  FuzzUridMap(const FuzzUridMap&) = delete;
  FuzzUridMap& operator=(const FuzzUridMap&) = delete;

  /// The URID of a URI, mapping it on first use (any thread).
  LV2_URID map(const char* uri);

  /// The map feature's data.
  LV2_URID_Map* map_feature() { return &map_data; }
  /// A log that drops every line: the libraries' notes would drown the
  /// fuzzer's own output.
  LV2_Log_Log* log_feature() { return &log_data; }

 private:
  std::mutex lock;  // the interface may map from its own thread
  std::unordered_map<std::string, LV2_URID> ids;
  std::deque<std::string> uris;
  LV2_URID_Map map_data;
  LV2_Log_Log log_data;
};

}  // namespace korvane::fuzz

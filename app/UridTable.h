// The program's URID map and unmap, offered to both modules: one number a
// URI for the process's life, the same for the plug-in and its interface.
// Either module may call from any of its threads.
#pragma once

#include <lv2/urid/urid.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvane::app {

class UridTable {
 public:
  UridTable();
  UridTable(const UridTable&) = delete;
  UridTable& operator=(const UridTable&) = delete;

  /// The URI's number, made on first use; never 0.
  LV2_URID map(const char* uri);
  /// The URI of a number handed out, or null.
  const char* unmap(LV2_URID urid);

  /// The features' data, pointing at this table.
  LV2_URID_Map* mapFeature() { return &mapData; }
  LV2_URID_Unmap* unmapFeature() { return &unmapData; }

 private:
  std::mutex lock;
  std::unordered_map<std::string, LV2_URID> ids;
  std::vector<const std::string*> uris;  // uris[id - 1], keys of ids (stable)
  LV2_URID_Map mapData;
  LV2_URID_Unmap unmapData;
};

}  // namespace korvane::app

// The LV2 log of a test host: records every line with its level, from any thread
// (the interface logs from its own thread as well as the host's).
#pragma once

#include "support/UridMap.h"

#include <lv2/log/log.h>

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

namespace korvane::test {

/// One logged message: its level's URI (LV2_LOG__Error, LV2_LOG__Note...)
/// and the formatted text, exactly as it came.
struct LogLine {
  std::string level;
  std::string text;
};

class LogCapture {
 public:
  explicit LogCapture(UridMap& map);

  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// The feature data for LV2_LOG__log (points into this object).
  LV2_Log_Log* feature() { return &logData; }
  /// A copy of every line logged so far, in order.
  std::vector<LogLine> lines();
  /// True when some line has exactly this level and text.
  bool contains(const char* level, const std::string& text);
  /// How many lines have exactly this level and text.
  int count(const char* level, const std::string& text);
  /// Every line as "level-fragment: text", for failure messages.
  std::string dump();
  /// Forgets every line.
  void clear();
  /// Records one line (the feature's printf and vprintf end here).
  int vprintf(LV2_URID type, const char* fmt, va_list ap);

 private:
  UridMap& map;
  std::mutex lock;
  std::vector<LogLine> recorded;
  LV2_Log_Log logData;
};

}  // namespace korvane::test

// The LV2 log feature of a test host: keeps every line it is given.
#pragma once

#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <string>
#include <vector>

namespace korvane_test {

class CapturingLog {
 public:
  struct Line {
    LV2_URID level;
    std::string text;
  };

  CapturingLog();
  CapturingLog(const CapturingLog&) = delete;
  CapturingLog& operator=(const CapturingLog&) = delete;

  LV2_Log_Log* feature() { return &log; }
  /// Every line so far, in order.
  const std::vector<Line>& lines() const { return kept; }

 private:
  std::vector<Line> kept;
  LV2_Log_Log log;
};

}  // namespace korvane_test

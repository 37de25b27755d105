/*
 * Both LV2 log callbacks end in one formatter, which appends the finished text and its level to a
 * vector inside the CapturingLog; the log handle is that vector's address, so the object must
 * outlive whatever logs through it.
 */
#include "CapturingLog.h"

#include <cstdarg>
#include <cstdio>

namespace korvane_test {

namespace {

int capture(LV2_Log_Handle handle, LV2_URID level, const char* fmt, va_list args) {
  va_list again;
  // Measuring uses up a va_list, so it gets a copy and args stays fresh for the real formatting.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, again);
  va_end(again);
  if (length < 0) {
    return length;
  }
  // One byte more for the terminator vsnprintf writes; the resize below drops it.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), fmt, args);
  text.resize(static_cast<size_t>(length));
  auto* lines = static_cast<std::vector<CapturingLog::Line>*>(handle);
  lines->push_back({level, std::move(text)});
  return length;
}

int capture_printf(LV2_Log_Handle handle, LV2_URID level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int length = capture(handle, level, fmt, args);
  va_end(args);
  return length;
}

}  // namespace

CapturingLog::CapturingLog() {
  log.handle = &kept;
  log.printf = capture_printf;
  log.vprintf = capture;
}

}  // namespace korvane_test

/*
 * Keeps each message logged through an LV2 log handle as a level and a text that tests can query.
 * Both callbacks in the feature data get the object back from the handle and end in the member
 * vprintf, which formats first and then appends under the mutex. The readers take the same mutex,
 * except contains, which leaves the locking to count.
 */
#include "support/LogCapture.h"

#include <cstdarg>
#include <cstdio>

namespace korvane::test {

namespace {

int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = static_cast<LogCapture*>(handle)->vprintf(type, fmt, ap);
  va_end(ap);
  return n;
}

}  // namespace

LogCapture::LogCapture(UridMap& map) : map(map) {
  logData.handle = this;
  logData.printf = logPrintf;
  logData.vprintf = [](LV2_Log_Handle handle, LV2_URID type, const char* fmt, va_list ap) {
    return static_cast<LogCapture*>(handle)->vprintf(type, fmt, ap);
  };
}

int LogCapture::vprintf(LV2_URID type, const char* fmt, va_list ap) {
  va_list again;
  // The measuring pass uses up ap, so the writing pass needs a copy taken beforehand.
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) {
    // The extra byte is for the terminator: for "abc" n is 3, and offering only 3 bytes would cut
    // the "c".
    std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  }
  va_end(again);
  const char* level = map.unmap(type);
  std::lock_guard<std::mutex> guard(lock);
  recorded.push_back({level ? level : "", std::move(text)});
  return n;
}

std::vector<LogLine> LogCapture::lines() {
  std::lock_guard<std::mutex> guard(lock);
  return recorded;
}

bool LogCapture::contains(const char* level, const std::string& text) { return count(level, text) > 0; }

int LogCapture::count(const char* level, const std::string& text) {
  std::lock_guard<std::mutex> guard(lock);
  int n = 0;
  for (const LogLine& line : recorded) {
    if (line.level == level && line.text == text) {
      ++n;
    }
  }
  return n;
}

std::string LogCapture::dump() {
  std::lock_guard<std::mutex> guard(lock);
  std::string all;
  for (const LogLine& line : recorded) {
    const size_t hash = line.level.rfind('#');
    all += (hash == std::string::npos ? line.level : line.level.substr(hash + 1)) + ": " + line.text;
    if (line.text.empty() || line.text.back() != '\n') {
      all += '\n';
    }
  }
  return all;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> guard(lock);
  recorded.clear();
}

}  // namespace korvane::test

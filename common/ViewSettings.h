// The view's settings as one record: what the plug-in keeps and saves with
// the project, what the interface draws and changes with its gestures, and
// what travels between the two. Values are kept as they came (a hand-edited
// or damaged state may hold anything); the view draws the nearest usable
// ones instead.
//
// The table below is the one place a setting is described: its key, its
// atom type, its usable range and its place in the saved state and in both
// settings messages (the table's order). The plug-in's save and restore,
// the messages both ways, their sizes and the interface's sanitising all
// walk it; a new setting is a member of the record and a row of the table.
#pragma once

#include "common/Levels.h"
#include "common/MessageURIDs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

/// The record; each member's initialiser is the setting's default.
struct ViewSettings {
  float dB_min = kdBFloor;                     // dB, lower bound of the drawn range
  float dB_max = kdBCeiling;                   // dB, upper bound of the drawn range
  bool log_axis = false;                       // true: logarithmic frequency axis
  float lin_freq = 0.5f * kDefaultSampleRate;  // Hz, upper frequency of the linear axis
  bool peak_hold = false;                      // true: the held maxima are drawn beside the live curves

  bool operator==(const ViewSettings&) const = default;
};

/// The atom type a setting travels and is saved as: both take four bytes.
enum class SettingType : uint8_t { Float, Bool };

/// One setting: how it is named, typed and bounded. A Float row points at a
/// float member, a Bool row at a bool member.
struct SettingRow {
  const char* uri;  // the key, in messages and in the saved state
  SettingType type;
  float ViewSettings::*number = nullptr;  // Float rows
  bool ViewSettings::*flag = nullptr;     // Bool rows
  // Float rows: the usable range. half_rate: the range ends at half the
  // sample rate, which is also the default the plug-in starts from and what
  // a value that is no positive number stands for.
  float lowest = -std::numeric_limits<float>::infinity();
  float highest = std::numeric_limits<float>::infinity();
  bool half_rate = false;
};

/// Hz, the narrowest span of the linear axis.
inline constexpr float kLowestLinear = 1000.0f;

/// The settings in the order of the saved state and of both messages.
inline constexpr std::array kSettingRows = {
    SettingRow{KORVANE__ui_dB_min, SettingType::Float, &ViewSettings::dB_min, nullptr, kdBFloor, kdBCeiling},
    SettingRow{KORVANE__ui_dB_max, SettingType::Float, &ViewSettings::dB_max, nullptr, kdBFloor, kdBCeiling},
    SettingRow{KORVANE__ui_linFreq, SettingType::Float, &ViewSettings::lin_freq, nullptr, kLowestLinear,
               std::numeric_limits<float>::infinity(), true},
    SettingRow{KORVANE__ui_log, SettingType::Bool, nullptr, &ViewSettings::log_axis},
    SettingRow{KORVANE__ui_peakHold, SettingType::Bool, nullptr, &ViewSettings::peak_hold},
};

inline constexpr size_t kSettingCount = kSettingRows.size();

/// Each setting as the 32-bit word of its value: a Float's bits, a Bool's 1 or 0.
using SettingWords = std::array<uint32_t, kSettingCount>;

namespace settings_table {

/// A received word as the setting keeps it: a Bool is any non-zero word
/// read as true, kept as 1.
constexpr uint32_t normalized(const SettingRow& row, uint32_t word) {
  return row.type == SettingType::Bool ? (word != 0 ? 1u : 0u) : word;
}

/// Row i of s as its word.
constexpr uint32_t word_of(const ViewSettings& s, size_t i) {
  const SettingRow& row = kSettingRows[i];
  return row.type == SettingType::Float ? std::bit_cast<uint32_t>(s.*row.number) : (s.*row.flag ? 1u : 0u);
}

/// Stores word as row i of s.
constexpr void set_word(ViewSettings& s, size_t i, uint32_t word) {
  const SettingRow& row = kSettingRows[i];
  if (row.type == SettingType::Float) {
    s.*row.number = std::bit_cast<float>(word);
  } else {
    s.*row.flag = word != 0;
  }
}

constexpr SettingWords words_of(const ViewSettings& s) {
  SettingWords words{};
  for (size_t i = 0; i < kSettingCount; ++i) {
    words[i] = word_of(s, i);
  }
  return words;
}

constexpr ViewSettings from_words(const SettingWords& words) {
  ViewSettings s;
  for (size_t i = 0; i < kSettingCount; ++i) {
    set_word(s, i, words[i]);
  }
  return s;
}

/// The settings of a fresh plug-in at this sample rate.
constexpr ViewSettings defaults(double sample_rate) {
  ViewSettings s;
  for (const SettingRow& row : kSettingRows) {
    if (row.half_rate) {
      s.*row.number = static_cast<float>(sample_rate * 0.5);
    }
  }
  return s;
}

/// The usable value nearest to a Float row's stored one: a value that is no
/// number (or, for a half-rate row, no positive number) stands at the
/// row's default, and the result lies within the row's range. The lower
/// end is applied first: where half the rate lies below it, half the rate
/// wins.
inline float usable(const SettingRow& row, float value, float nyquist) {
  const float fallback = row.half_rate ? nyquist : ViewSettings{}.*row.number;
  const float highest = row.half_rate ? nyquist : row.highest;
  const bool unusable = !std::isfinite(value) || (row.half_rate && value <= 0.0f);
  return std::min(std::max(unusable ? fallback : value, row.lowest), highest);
}

}  // namespace settings_table

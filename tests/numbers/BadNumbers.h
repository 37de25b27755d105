// Numbers no one should send, and some that are merely odd: NaN of every
// kind, the infinities, denormals and the ends of the float range. Given as
// bits, so that a NaN's sign and payload are part of the case (floatBits and
// bitsFloat in PluginState.h convert).
#pragma once

#include <cstdint>

namespace korvane::test {

struct BadNumber {
  const char* name;
  uint32_t bits;
};

inline constexpr BadNumber kBadNumbers[] = {
    {"quiet NaN", 0x7fc00000u},
    {"negative quiet NaN", 0xffc00000u},
    {"quiet NaN with a payload", 0x7fd23456u},
    {"signalling NaN", 0x7f800001u},
    {"negative signalling NaN with a payload", 0xffbedcbau},
    {"+infinity", 0x7f800000u},
    {"-infinity", 0xff800000u},
    {"smallest denormal", 0x00000001u},
    {"largest denormal", 0x007fffffu},
    {"negative denormal", 0x80000400u},
    {"smallest normal", 0x00800000u},
    {"largest float", 0x7f7fffffu},
    {"most negative float", 0xff7fffffu},
    {"1e30", 0x7149f2cau},
    {"negative zero", 0x80000000u},
};

inline constexpr int kBadNumberCount = sizeof kBadNumbers / sizeof kBadNumbers[0];

}  // namespace korvane::test

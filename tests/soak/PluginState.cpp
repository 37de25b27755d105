/*
 * Plays the host's side of LV2 state with a map from key to entry. save passes the map to the
 * plug-in as the handle that store fills, and restore passes one that retrieve reads.
 * savedSettings and entriesFor translate between such maps and the four settings as raw bits.
 */
#include "PluginState.h"

#include <cstring>
#include <stdexcept>

namespace korvane::test {

// Copies the representation without converting the value: 1.0f gives 0x3f800000. memcpy avoids the
// undefined behaviour of reading a float through an integer pointer.
uint32_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float bitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

namespace {

LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                       uint32_t flags) {
  auto* entries = static_cast<PluginState::Entries*>(handle);
  // The bytes are copied into the entry, so it does not depend on the plug-in's memory after the
  // call. Storing a key again replaces its entry.
  const auto* bytes = static_cast<const uint8_t*>(value);
  (*entries)[key] = StateEntry{std::vector<uint8_t>(bytes, bytes + size), type, flags};
  return LV2_STATE_SUCCESS;
}

const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
  const auto* entries = static_cast<const PluginState::Entries*>(handle);
  const auto found = entries->find(key);
  // Null tells the plug-in that the key is absent; size, type and flags are then left untouched.
  if (found == entries->end()) {
    return nullptr;
  }
  *size = found->second.value.size();
  *type = found->second.type;
  *flags = found->second.flags;
  // Points into the map itself, so the entries must stay unchanged while the plug-in uses the
  // value.
  return found->second.value.data();
}

}  // namespace

// Both references are kept, so host and urids must outlive this object.
PluginState::PluginState(PluginHost& host, const MessageURIDs& urids) : host(host), urids(urids) {
  const LV2_Descriptor* descriptor = host.descriptor();
  state = descriptor->extension_data
              ? static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface))
              : nullptr;
  if (!state || !state->save || !state->restore) {
    throw std::runtime_error("PluginState: the plug-in offers no state interface");
  }
}

PluginState::Entries PluginState::save() {
  Entries entries;
  state->save(host.handle(), store, &entries, LV2_STATE_IS_POD, nullptr);
  return entries;
}

LV2_State_Status PluginState::restore(const Entries& entries) {
  // The handle type is a non-const pointer; the cast is harmless because retrieve turns it back to
  // const and only reads.
  return state->restore(host.handle(), retrieve, const_cast<Entries*>(&entries), 0, nullptr);
}

SettingsBits PluginState::savedSettings() {
  const Entries entries = save();
  const auto word = [&](LV2_URID key) {
    const auto found = entries.find(key);
    uint32_t bits = 0;
    // Only a value of exactly four bytes is read, so a result of 0 may mean a stored zero, a
    // missing key or another size.
    if (found != entries.end() && found->second.value.size() == sizeof bits) {
      std::memcpy(&bits, found->second.value.data(), sizeof bits);
    }
    return bits;
  };
  return {word(urids.ui_dB_min), word(urids.ui_dB_max), word(urids.ui_linFreq), word(urids.ui_log)};
}

PluginState::Entries PluginState::entriesFor(const SettingsBits& bits) const {
  const auto entry = [](uint32_t word, LV2_URID type) {
    StateEntry e;
    e.value.resize(sizeof word);
    std::memcpy(e.value.data(), &word, sizeof word);
    e.type = type;
    e.flags = LV2_STATE_IS_POD;
    return e;
  };
  return {{urids.ui_dB_min, entry(bits.dB_min, urids.atom_Float)},
          {urids.ui_dB_max, entry(bits.dB_max, urids.atom_Float)},
          {urids.ui_linFreq, entry(bits.lin_freq, urids.atom_Float)},
          {urids.ui_log, entry(bits.log, urids.atom_Bool)}};
}

}  // namespace korvane::test

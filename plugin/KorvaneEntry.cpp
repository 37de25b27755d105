// The library's LV2 entry points: static functions that check the handle
// and forward to the Korvane instance. No exception leaves this file.
#include "plugin/Korvane.h"

#include "common/KorvaneURI.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>

namespace {

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sample_rate, const char* bundle_path,
                       const LV2_Feature* const* features) {
  try {
    return new Korvane(descriptor, sample_rate, bundle_path, features);
  } catch (...) {
    return nullptr;
  }
}

void connect_port(LV2_Handle instance, uint32_t port, void* data) {
  if (instance) {
    static_cast<Korvane*>(instance)->connect_port(port, data);
  }
}

void run(LV2_Handle instance, uint32_t n) {
  if (instance) {
    static_cast<Korvane*>(instance)->run(n);
  }
}

void cleanup(LV2_Handle instance) { delete static_cast<Korvane*>(instance); }

LV2_State_Status state_save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                            uint32_t /*flags*/, const LV2_Feature* const* /*features*/) {
  if (!instance || !store) {
    return LV2_STATE_SUCCESS;
  }
  return static_cast<Korvane*>(instance)->state_save(store, handle);
}

LV2_State_Status state_restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                               LV2_State_Handle handle, uint32_t /*flags*/,
                               const LV2_Feature* const* /*features*/) {
  if (!instance || !retrieve) {
    return LV2_STATE_SUCCESS;
  }
  return static_cast<Korvane*>(instance)->state_restore(retrieve, handle);
}

const LV2_State_Interface state = {state_save, state_restore};

const void* extension_data(const char* uri) {
  if (uri && std::strcmp(uri, LV2_STATE__interface) == 0) {
    return &state;
  }
  return nullptr;
}

const LV2_Descriptor descriptor = {
    KORVANE_URI, instantiate, connect_port, nullptr, run, nullptr, cleanup, extension_data,
};

}  // namespace

/// The library's one export: index 0 is the plug-in, every other is null.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &descriptor : nullptr;
}

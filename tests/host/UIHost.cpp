/*
 * Loads the interface module and plays the host towards it: instantiate, port_event and cleanup
 * run as tasks on one host thread, in the order they were queued. Opening and closing wait for
 * their task, while events are copied and posted, so the caller goes on at once. In the other
 * direction the interface calls write, which records each message under writesLock for the query
 * methods and passes it to the hook. The handle ties these together: it is set once instantiation
 * succeeds, cleared by cleanup, and checked before an event is delivered.
 */
#include "host/UIHost.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>

#include "common/KorvaneURI.h"
#include "support/Features.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace korvane::test {

UIHost::UIHost(UIOptions options)
    : options(options),
      map(options.map ? *options.map : ownMap),
      logs(map),
      forge(map),
      window(std::make_unique<ParentWindow>(options.width, options.height)) {
  const std::string path =
      options.module.empty() ? std::string(KORVANE_BUNDLE_DIR) + "/korvane_ui.so" : options.module;
  // Kept in memory after dlclose: the module pulls in the GL driver, which
  // does not take kindly to being unloaded while the process goes on.
  library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) {
    throw std::runtime_error("UIHost: cannot load " + path + ": " + dlerror());
  }
  descriptorFunction = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
  if (!descriptorFunction) {
    // The destructor does not run when a constructor throws, so the library is closed here by
    // hand.
    dlclose(library);
    throw std::runtime_error("UIHost: " + path + " has no lv2ui_descriptor");
  }
}

UIHost::~UIHost() {
  // The interface's cleanup code lives in the module, so it has to run before the library is
  // closed.
  cleanup();
  dlclose(library);
}

const LV2UI_Descriptor* UIHost::descriptor(uint32_t index) const { return descriptorFunction(index); }

bool UIHost::instantiate(const char* pluginUri) {
  const LV2UI_Descriptor* ui = descriptor(0);
  // One interface at a time: a second call before cleanup returns false and leaves the open one as
  // it is.
  if (!ui || handle) {
    return false;
  }
  const std::string uri = pluginUri ? pluginUri : KORVANE_URI;
  const std::string bundle = std::string(KORVANE_BUNDLE_DIR) + "/";
  OfferedFeatures features(map, logs, options.withMap, options.withLog);
  if (options.withParent) {
    features.add(LV2_UI__parent, reinterpret_cast<void*>(window->window()));
  }
  // The 1.0 is only a filler that gives the option something to point at; without a scale factor
  // in the options the feature is not offered.
  float scaleFactor = options.scaleFactor.value_or(1.0f);
  const LV2_Options_Option hostOptions[] = {{LV2_OPTIONS_INSTANCE, 0, map.map(LV2_UI__scaleFactor),
                                             sizeof(float), map.map(LV2_ATOM__Float), &scaleFactor},
                                            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  if (options.scaleFactor) {
    features.add(LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(hostOptions));
  }

  LV2UI_Widget widget = nullptr;
  instantiating = true;
  // The strings, features and options are locals captured by reference, which works because call
  // returns only after the task has run.
  host.call([&] {
    handle = ui->instantiate(ui, uri.c_str(), bundle.c_str(), &UIHost::write, this, &widget, features.list());
  });
  instantiating = false;
  if (!handle) {
    return false;
  }
  view = static_cast<XWindow>(reinterpret_cast<uintptr_t>(widget));
  if (options.sizeView && view) {
    window->resize(view, options.width, options.height);
  }
  return true;
}

void UIHost::cleanup() {
  if (!handle) {
    return;
  }
  const LV2UI_Descriptor* ui = descriptor(0);
  // Events posted earlier run before this task. Clearing the handle in the same task makes events
  // queued behind it find null and do nothing.
  host.call([&] {
    ui->cleanup(handle);
    handle = nullptr;
  });
  view = 0;
}

void UIHost::portEvent(const std::vector<uint8_t>& atom) {
  portEvent(atom.data(), static_cast<uint32_t>(atom.size()), forge.urids().atom_eventTransfer, 1);
}

void UIHost::portEvent(const void* buffer, uint32_t size, uint32_t protocol, uint32_t port) {
  // Records just the otype of an event that arrives during instantiation, for droppedEarly to
  // count. Without the option the event is queued and runs after the instantiate task.
  if (options.dropEventsWhileInstantiating && instantiating) {
    const std::vector<uint8_t> bytes(static_cast<const uint8_t*>(buffer),
                                     static_cast<const uint8_t*>(buffer) + size);
    std::lock_guard<std::mutex> guard(writesLock);
    droppedOtypes.push_back(forge.otype(bytes));
    return;
  }
  // 8-aligned, as a host's event buffer is.
  auto copy = std::make_shared<std::vector<uint64_t>>((size + 7) / 8 + 1, 0);
  std::memcpy(copy->data(), buffer, size);
  const LV2UI_Descriptor* ui = descriptor(0);
  host.post([this, ui, copy, size, protocol, port] {
    if (handle) {
      ui->port_event(handle, port, size, protocol, copy->data());
    }
  });
}

void UIHost::write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                   const void* buffer) {
  // The controller is the this pointer that instantiate handed over.
  auto* self = static_cast<UIHost*>(const_cast<void*>(controller));
  WrittenMessage message;
  message.port = port;
  message.size = size;
  message.protocol = protocol;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  message.bytes.assign(bytes, bytes + size);
  message.thread = std::this_thread::get_id();
  std::lock_guard<std::mutex> guard(self->writesLock);
  self->written.push_back(message);
  // The hook runs on the writing thread with writesLock held, so it must not call writes,
  // countWrites or another method that takes this lock.
  if (self->hook) {
    self->hook(message);
  }
}

int UIHost::droppedEarly(LV2_URID otype) {
  std::lock_guard<std::mutex> guard(writesLock);
  return static_cast<int>(std::count(droppedOtypes.begin(), droppedOtypes.end(), otype));
}

std::vector<WrittenMessage> UIHost::writes() {
  std::lock_guard<std::mutex> guard(writesLock);
  return written;
}

int UIHost::countWrites(LV2_URID otype) {
  std::lock_guard<std::mutex> guard(writesLock);
  int n = 0;
  for (const WrittenMessage& message : written) {
    if (forge.otype(message.bytes) == otype) {
      ++n;
    }
  }
  return n;
}

std::vector<ViewSettings> UIHost::writtenSettings() {
  std::lock_guard<std::mutex> guard(writesLock);
  std::vector<ViewSettings> result;
  for (const WrittenMessage& message : written) {
    if (auto settings = forge.settings(message.bytes)) {
      result.push_back(*settings);
    }
  }
  return result;
}

void UIHost::clearWrites() {
  std::lock_guard<std::mutex> guard(writesLock);
  // Otypes noted in droppedOtypes stay, so droppedEarly keeps counting across a clear.
  written.clear();
}

void UIHost::onWrite(std::function<void(const WrittenMessage&)> newHook) {
  // Since write calls the hook under this lock, the former hook is no longer running once onWrite
  // returns.
  std::lock_guard<std::mutex> guard(writesLock);
  hook = std::move(newHook);
}

bool UIHost::waitFor(const std::function<bool()>& predicate, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // One last look after the deadline catches a condition met during the final sleep; with
      // seconds at 0 the predicate is still tried twice.
      return predicate();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::thread::id UIHost::hostThreadId() {
  std::thread::id id;
  host.call([&] { id = std::this_thread::get_id(); });
  return id;
}

}  // namespace korvane::test

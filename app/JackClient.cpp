/*
 * Opens a JACK client with four audio ports and, once activated, hands the buffers of each process
 * cycle to an AudioCycle. Both callbacks are set before activation. JACK calls them on threads of
 * its own, which is why cycle and gone are atomic, while ports is filled by the constructor and
 * then left alone. Connections are made by full port name, after the source has been looked up by
 * name or alias.
 */
#include "app/JackClient.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvane::app {

namespace {

constexpr const char* kPortNames[4] = {"in_left", "in_right", "out_left", "out_right"};

// libjack reports each failed attempt to reach a server on standard error,
// several lines of it; the program says it once, in its own words.
void quiet(const char* /*message*/) {}

void toStderr(const char* message) { std::fprintf(stderr, "korvane: JACK: %s\n", message); }

}  // namespace

JackClient::JackClient(const std::string& name) {
  // These handlers belong to libjack as a whole, not to a client, so they can be set before one
  // exists. Errors after the attempt to open go to toStderr; information messages stay silenced.
  jack_set_error_function(quiet);
  jack_set_info_function(quiet);
  jack_status_t status{};
  client = jack_client_open(name.c_str(), JackNoStartServer, &status);
  jack_set_error_function(toStderr);
  if (!client) {
    if (status & JackServerFailed) {
      throw NoServer("no JACK server is running (start one, or run korvane through pw-jack)");
    }
    throw std::runtime_error("the JACK server refused the client '" + name + "' (status 0x" + [&status] {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(status));
      return std::string(hex);
    }() + ")");
  }
  for (int i = 0; i < 4; ++i) {
    ports[i] = jack_port_register(client, kPortNames[i], JACK_DEFAULT_AUDIO_TYPE,
                                  i < 2 ? JackPortIsInput : JackPortIsOutput, 0);
    if (!ports[i]) {
      // A throw from here skips the destructor, so the client is closed first.
      jack_client_close(client);
      throw std::runtime_error(std::string("cannot register the JACK port ") + kPortNames[i]);
    }
  }
  jack_set_process_callback(client, &JackClient::process, this);
  jack_on_shutdown(client, &JackClient::shutdown, this);
}

JackClient::~JackClient() {
  deactivate();
  jack_client_close(client);
}

double JackClient::sampleRate() const { return jack_get_sample_rate(client); }

// The client is opened without JackUseExactName, so the server may alter a name that is already
// taken.
std::string JackClient::name() const { return jack_get_client_name(client); }

void JackClient::activate(AudioCycle& c) {
  // Set before jack_activate, since process may run before that call returns.
  cycle.store(&c);
  if (jack_activate(client) != 0) {
    cycle.store(nullptr);
    throw std::runtime_error("cannot activate the JACK client");
  }
  active = true;
}

// The callbacks are stopped before cycle is cleared. With the server gone there is nothing to
// deactivate, and only the members are reset.
void JackClient::deactivate() {
  if (active && !gone.load()) {
    jack_deactivate(client);
  }
  active = false;
  cycle.store(nullptr);
}

int JackClient::process(jack_nframes_t n, void* self) {
  auto* me = static_cast<JackClient*>(self);
  float* buffers[4];
  for (int i = 0; i < 4; ++i) {
    // Asked for anew each time, as JACK may move a port's buffer between cycles.
    buffers[i] = static_cast<float*>(jack_port_get_buffer(me->ports[i], n));
  }
  AudioCycle* c = me->cycle.load(std::memory_order_acquire);
  if (c) {
    c->run(n, buffers[0], buffers[1], buffers[2], buffers[3]);
  } else {
    std::memset(buffers[2], 0, sizeof(float) * n);
    std::memset(buffers[3], 0, sizeof(float) * n);
  }
  return 0;
}

void JackClient::shutdown(void* self) { static_cast<JackClient*>(self)->gone.store(true); }

jack_port_t* JackClient::findPort(const std::string& name) const {
  if (jack_port_t* port = jack_port_by_name(client, name.c_str())) {
    return port;
  }
  // Not every server looks at aliases when it finds a port by name.
  const char** all = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
  jack_port_t* found = nullptr;
  const int size = jack_port_name_size();
  // The name size counts the closing NUL, and JACK gives a port at most two aliases, hence two
  // buffers.
  std::vector<char> first(static_cast<size_t>(size)), second(static_cast<size_t>(size));
  for (size_t i = 0; all && all[i] && !found; ++i) {
    jack_port_t* port = jack_port_by_name(client, all[i]);
    char* aliases[2] = {first.data(), second.data()};
    const int count = port ? jack_port_get_aliases(port, aliases) : 0;
    for (int a = 0; a < count; ++a) {
      if (name == aliases[a]) {
        found = port;
      }
    }
  }
  jack_free(static_cast<void*>(all));
  return found;
}

// The channel indexes ports directly, so it has to be 0 or 1; 2 or 3 would pick an output.
bool JackClient::connectInput(const std::string& source, int channel) {
  jack_port_t* port = findPort(source);
  if (!port) {
    std::fprintf(stderr, "korvane: no JACK port '%s' to connect\n", source.c_str());
    return false;
  }
  if (!(jack_port_flags(port) & JackPortIsOutput)) {
    std::fprintf(stderr, "korvane: the JACK port '%s' is not an output\n", source.c_str());
    return false;
  }
  const int status = jack_connect(client, jack_port_name(port), jack_port_name(ports[channel]));
  // EEXIST means that the two ports are connected already, which is what was asked for.
  if (status != 0 && status != EEXIST) {
    std::fprintf(stderr, "korvane: cannot connect '%s' to %s\n", source.c_str(),
                 jack_port_name(ports[channel]));
    return false;
  }
  return true;
}

std::vector<std::string> JackClient::physicalCapture() const {
  std::vector<std::string> names;
  // A capture port is an output in JACK's terms, as it gives samples to clients.
  const char** all =
      jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput);
  for (size_t i = 0; all && all[i] && names.size() < 2; ++i) {
    names.emplace_back(all[i]);
  }
  jack_free(static_cast<void*>(all));
  return names;
}

}  // namespace korvane::app

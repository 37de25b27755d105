#include "ToneClient.h"

#include "ChildProcess.h"

#include <cerrno>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace korvane::test::e2e {

namespace {

// Largest absolute sample of the block, or 0 when it has no frames.
float peak(const float* samples, jack_nframes_t frames) {
  float p = 0.0f;
  for (jack_nframes_t i = 0; i < frames; ++i) {
    p = std::max(p, std::fabs(samples[i]));
  }
  return p;
}

}  // namespace

ToneClient::ToneClient(const std::string& server, double leftHz, double rightHz, float amplitude)
    : client(nullptr),
      outLeft(nullptr),
      outRight(nullptr),
      inLeft(nullptr),
      inRight(nullptr),
      stepLeft(0.0),
      stepRight(0.0),
      phaseLeft(0.0),
      phaseRight(0.0),
      amplitude(amplitude),
      heard(0) {
  jack_status_t status{};
  // JackNoStartServer makes the open fail when the named server is not running, instead of
  // launching one.
  client = jack_client_open("korvane-tone", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                            &status, server.c_str());
  if (!client) {
    throw std::runtime_error("ToneClient: cannot reach JACK server " + server);
  }
  const double rate = jack_get_sample_rate(client);
  // A step is the part of a cycle covered by one frame: 1000 Hz at 48000 frames per second gives
  // 1/48, so a cycle takes 48 frames.
  stepLeft = leftHz / rate;
  stepRight = rightHz / rate;
  outLeft = jack_port_register(client, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  outRight = jack_port_register(client, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  inLeft = jack_port_register(client, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  inRight = jack_port_register(client, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  // Activation comes last because process may run as soon as it succeeds, and it uses the ports
  // and steps set above.
  if (!outLeft || !outRight || !inLeft || !inRight ||
      jack_set_process_callback(client, &ToneClient::process, this) || jack_activate(client)) {
    // The destructor does not run when a constructor throws, so the client is closed here.
    jack_client_close(client);
    throw std::runtime_error("ToneClient: cannot set up the client");
  }
}

ToneClient::~ToneClient() {
  jack_deactivate(client);
  jack_client_close(client);
}

void ToneClient::retune(double leftHz, double rightHz) {
  // The phases are left alone, so the waves carry on from where they are without a jump.
  const double rate = jack_get_sample_rate(client);
  stepLeft = leftHz / rate;
  stepRight = rightHz / rate;
}

int ToneClient::sampleRate() const { return static_cast<int>(jack_get_sample_rate(client)); }

bool ToneClient::transportRolling() const {
  const jack_transport_state_t state = jack_transport_query(client, nullptr);
  return state == JackTransportRolling || state == JackTransportStarting;
}

bool ToneClient::connectTo(const std::string& host, std::chrono::milliseconds timeout) {
  const std::string ports[4] = {host + ":in_left", host + ":in_right", host + ":out_left",
                                host + ":out_right"};
  return connectPorts(ports, timeout);
}

bool ToneClient::connectPorts(const std::string (&host)[4], std::chrono::milliseconds timeout) {
  const std::string mineOut[] = {jack_port_name(outLeft), jack_port_name(outRight)};
  const std::string mineIn[] = {jack_port_name(inLeft), jack_port_name(inRight)};
  const std::string hostIn[] = {host[0], host[1]};
  const std::string hostOut[] = {host[2], host[3]};
  // The host registers its ports before it activates, and ports of a
  // client that is not active yet refuse connections: try until they take.
  const auto joined = [&](const std::string& from, const std::string& to) {
    const int rc = jack_connect(client, from.c_str(), to.c_str());
    // EEXIST means the pair was joined by an earlier round of the poll, which counts as success.
    return rc == 0 || rc == EEXIST;
  };
  return pollFor(timeout, [&] {
    bool all = true;
    for (int i = 0; i < 2; ++i) {
      // joined stands before && all so that it is called for each pair even after another has
      // failed; a round therefore makes all the connections it can.
      all = joined(mineOut[i], hostIn[i]) && all;
      all = joined(hostOut[i], mineIn[i]) && all;
    }
    return all;
  });
}

// JACK's process thread, once per period.
int ToneClient::process(jack_nframes_t frames, void* self) {
  auto& me = *static_cast<ToneClient*>(self);
  auto* left = static_cast<float*>(jack_port_get_buffer(me.outLeft, frames));
  auto* right = static_cast<float*>(jack_port_get_buffer(me.outRight, frames));
  constexpr double turn = 2.0 * std::numbers::pi;
  // Read once per period, so that a retune during the loop cannot change a tone's frequency within
  // the block.
  const double stepLeft = me.stepLeft;
  const double stepRight = me.stepRight;
  for (jack_nframes_t i = 0; i < frames; ++i) {
    left[i] = me.amplitude * static_cast<float>(std::sin(turn * me.phaseLeft));
    right[i] = me.amplitude * static_cast<float>(std::sin(turn * me.phaseRight));
    me.phaseLeft += stepLeft;
    me.phaseRight += stepRight;
    // Keeping only the fraction holds the phase in 0 .. 1, so precision does not fade over a long
    // run: 1.25 becomes 0.25.
    me.phaseLeft -= std::floor(me.phaseLeft);
    me.phaseRight -= std::floor(me.phaseRight);
  }
  const auto* backLeft = static_cast<const float*>(jack_port_get_buffer(me.inLeft, frames));
  const auto* backRight = static_cast<const float*>(jack_port_get_buffer(me.inRight, frames));
  // Half the played amplitude tells a tone from silence or faint noise: with 0.1 played, both
  // inputs must peak above 0.05. The period then counts as a whole, or not at all.
  const float half = 0.5f * me.amplitude;
  if (peak(backLeft, frames) > half && peak(backRight, frames) > half) {
    me.heard += frames;
  }
  return 0;
}

}  // namespace korvane::test::e2e

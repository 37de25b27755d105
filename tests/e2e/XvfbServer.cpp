/*
 * Starts a private Xvfb, learns its display number through a pipe and, on request, switches it to
 * a 60 Hz mode with the xrandr tool. The constructor blocks until the server writes its number, so
 * a finished object always has a usable display name. selectMode60 depends on that name, and
 * passes it to each xrandr run as DISPLAY.
 */
#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvane::test::e2e {

namespace {

// Reads one line from fd, waiting at most timeout in all.
std::string readLine(int fd, std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so a server that trickles out bytes cannot stretch the wait.
  const auto deadline = Clock::now() + timeout;
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return {};
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) {
      // A timeout or an interrupted poll comes back here, and the check of the time left decides
      // whether to go on.
      continue;
    }
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n <= 0) {
      return {};  // the server ended without telling
    }
    if (c == '\n') {
      return line;
    }
    line += c;
  }
}

// A file that cannot be opened reads as an empty string.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

XvfbServer::XvfbServer(const std::string& folder, bool refresh60) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("XvfbServer: no pipe");
  }
  try {
    // -noreset: the server keeps its modes when its last client leaves.
    server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                                 "tcp", "-noreset"},
        Environment{}, folder + "/xvfb.log", fds[1], 3);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // With our copy of the write end closed, the read sees end of file as soon as Xvfb exits,
  // instead of waiting out the 30 seconds.
  close(fds[1]);
  const std::string number = readLine(fds[0], std::chrono::seconds(30));
  close(fds[0]);
  if (number.empty()) {
    throw std::runtime_error("Xvfb did not start:\n" + server->log());
  }
  name = ":" + number;
  if (refresh60) {
    selectMode60(folder);
  }
}

XvfbServer::~XvfbServer() { server->stop(SIGTERM, std::chrono::seconds(5)); }

void XvfbServer::selectMode60(const std::string& folder) {
  const Environment env{{"DISPLAY", name}};
  const auto timeout = std::chrono::seconds(20);
  const std::string log = folder + "/xrandr.log";
  // A CVT mode of 1280 x 1024 at 60 Hz; once selected it outlives xrandr's
  // connection.
  ChildProcess::run({"xrandr", "--newmode", "korvane60", "108.88", "1280", "1360", "1496", "1712", "1024",
                     "1025", "1028", "1060", "-hsync", "+vsync"},
                    env, log, timeout);
  const std::string listing = folder + "/xrandr-outputs.txt";
  ChildProcess::run({"xrandr"}, env, listing, timeout);
  std::istringstream lines(fileText(listing));
  std::string line;
  std::string output;
  while (std::getline(lines, line)) {
    // The leading space keeps "disconnected" from matching; a line "screen connected 1280x1024"
    // yields the output name "screen".
    const auto at = line.find(" connected");
    if (at != std::string::npos) {
      output = line.substr(0, at);
      break;
    }
  }
  if (output.empty()) {
    throw std::runtime_error("Xvfb reports no connected output:\n" + fileText(listing));
  }
  ChildProcess::run({"xrandr", "--addmode", output, "korvane60"}, env, log, timeout);
  // Only this exit status is checked: a mode that was not created or added above cannot be
  // selected, so it fails here.
  if (ChildProcess::run({"xrandr", "--output", output, "--mode", "korvane60"}, env, log, timeout) != 0) {
    throw std::runtime_error("cannot select a 60 Hz mode:\n" + fileText(log));
  }
}

}  // namespace korvane::test::e2e

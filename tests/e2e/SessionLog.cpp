/*
 * Sorts a host's printed lines into faults and expected notes, and keeps the evidence when a test
 * fails. The line filter takes its patterns from the caller and holds only the list of notes
 * itself, so a new start-up message has to be added there or it counts as a fault wherever the
 * caller's library pattern matches it. Waiting for a picture and printing the report both store
 * their image through the same path builder, which makes the folder and names the file after the
 * running test.
 */
#include "SessionLog.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace korvane::test::e2e {

namespace {

// What our libraries print on every healthy start.
const char* const kNotes[] = {
    "KorvaneUI::KorvaneUI logger initialized.",
    "KorvaneUI::setupGL OpenGL ",
    "KorvaneUI frame_rate=",
    "KorvaneUI::setupPugl view realized.",
    "KorvaneUI::followSampleRate Spectrum rebuilt for ",
};

bool isNote(const std::string& line, NotesAt at) {
  for (const char* note : kNotes) {
    if (at == NotesAt::lineStart ? line.rfind(note, 0) == 0 : line.find(note) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> faultLines(const std::string& log, const std::regex& library,
                                    const std::regex& other, NotesAt notes) {
  std::vector<std::string> out;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    // A note is excused from the library pattern only: a line that also matches other is still
    // reported, and just once.
    if ((std::regex_search(line, library) && !isNote(line, notes)) || std::regex_search(line, other)) {
      out.push_back(line);
    }
  }
  return out;
}

std::string keptPicture(const std::string& label) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("e2e");
  // Parameterized tests have slashes in their names, which would read as folders:
  // Ways/Ends.CleanlyWithinTheBound/q with the label last becomes
  // Ways_Ends.CleanlyWithinTheBound_q-last.ppm.
  std::replace(name.begin(), name.end(), '/', '_');
  const std::string folder = std::string(KORVANE_BINARY_DIR) + "/tests/e2e/pictures";
  std::filesystem::create_directories(folder);
  return folder + "/" + name + "-" + label + ".ppm";
}

void printReport(const std::string& host, const std::vector<std::string>& earlierLogs,
                 const std::optional<std::string>& current, const Picture& last) {
  for (const std::string& earlier : earlierLogs) {
    std::cout << "---- an earlier " << host << " printed:\n" << earlier;
  }
  if (current) {
    std::cout << "---- " << host << " printed:\n" << *current;
  }
  if (!last.empty()) {
    const std::string path = keptPicture("last");
    last.savePpm(path);
    std::cout << "---- the view as last captured: " << path << "\n";
  }
  std::cout << "----" << std::endl;
}

bool waitForPicture(XScreen& x, WindowId w, const std::function<bool(const Picture&)>& accept,
                    const std::string& label, std::chrono::milliseconds timeout, Picture& last) {
  const bool seen = pollFor(timeout, [&] {
    last = x.capture(w);
    // An empty capture never reaches accept, so a predicate may read pixels without checking
    // first.
    return !last.empty() && accept(last);
  });
  if (!seen) {
    const std::string path = keptPicture(label);
    last.savePpm(path);
    ADD_FAILURE() << "the view never showed " << label << "; its last picture is " << path;
  }
  return seen;
}

}  // namespace korvane::test::e2e

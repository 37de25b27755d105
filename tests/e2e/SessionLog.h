// What the e2e sessions share about a host's output and a failing test's
// leftovers: which printed lines report a fault, where a picture is kept
// for a look, and the report a failing test prints.
#pragma once

#include "XScreen.h"
#include "support/Picture.h"

#include <chrono>
#include <functional>

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace korvane::test::e2e {

/// Where a host puts our libraries' lines in its output.
enum class NotesAt {
  lineStart,  // as they were printed
  anywhere,   // after a prefix of the host's own
};

/// The lines of log that report a fault: those library matches, unless they
/// are one of the notes our libraries print on every healthy start, and
/// those other matches.
std::vector<std::string> faultLines(const std::string& log, const std::regex& library,
                                    const std::regex& other, NotesAt notes);

/// Where a failing test leaves a picture for a look:
/// <build>/tests/e2e/pictures/<suite>.<test>-<label>.ppm (the folder is made).
std::string keptPicture(const std::string& label);

/// Captures the window until accept takes its picture, for at most timeout;
/// last holds the last capture. When none is taken, keeps the last for a look
/// and fails the test, naming label.
bool waitForPicture(XScreen& x, WindowId w, const std::function<bool(const Picture&)>& accept,
                    const std::string& label, std::chrono::milliseconds timeout, Picture& last);

/// Prints what a failing session leaves: what host printed in its earlier
/// runs and in the one still running (if any), and where the last picture
/// of the view was kept (if there is one).
void printReport(const std::string& host, const std::vector<std::string>& earlierLogs,
                 const std::optional<std::string>& current, const Picture& last);

}  // namespace korvane::test::e2e

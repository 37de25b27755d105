// The program as a whole: the JACK client running the bundle's plug-in,
// the bundle's interface in a window of its own, the two joined by a ring
// each way, and the view's settings kept between runs.
//
// Threads: the main thread is the host's user-interface thread (it
// instantiates both modules, hands the plug-in's events to the interface
// and saves the settings); JACK's process thread runs the plug-in; the
// interface has a thread of its own, which may write messages too.
#pragma once

#include "app/Options.h"

namespace korvane::app {

/// Runs the program with these options until it is ended; the exit status:
/// 0 for an end the user asked for, 1 for a failure (said in one line).
int RunStandalone(const Options& options);

}  // namespace korvane::app

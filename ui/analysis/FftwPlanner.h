// FFTW's planner keeps global state, which it shares with every user of the
// same copy of FFTW. The interface module links a copy of its own, with its
// symbols local to the module: no other library of the host process, other
// plug-ins among them, ever plans in it, whoever started first. Only the
// module's own views do, each on its own thread, so one lock of ours covers
// every plan made or destroyed in it.
#pragma once

namespace korvane {

/// Holds the analysis's planner lock for its life: around every FFTW plan
/// made or destroyed (executing a plan needs no lock). Any thread.
class FftwPlannerHold {
 public:
  FftwPlannerHold();
  ~FftwPlannerHold();
  FftwPlannerHold(const FftwPlannerHold&) = delete;
  FftwPlannerHold& operator=(const FftwPlannerHold&) = delete;
  FftwPlannerHold(FftwPlannerHold&&) = delete;
  FftwPlannerHold& operator=(FftwPlannerHold&&) = delete;

  /// True while the calling thread holds the lock.
  static bool HeldHere();
};

}  // namespace korvane

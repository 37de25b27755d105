/*
 * Pairs one module-wide mutex with a per-thread flag; the mutex is not recursive, so a thread must
 * not nest holds.
 */
#include "ui/analysis/FftwPlanner.h"

#include <mutex>

namespace korvane {

namespace {

std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

thread_local bool heldHere = false;

}  // namespace

FftwPlannerHold::FftwPlannerHold() {
  PlannerLock().lock();
  heldHere = true;
}

FftwPlannerHold::~FftwPlannerHold() {
  heldHere = false;
  PlannerLock().unlock();
}

bool FftwPlannerHold::HeldHere() { return heldHere; }

}  // namespace korvane

#pragma once

namespace korvane {

/// Switches FFTW's own planner lock on for the whole process, once, and keeps
/// FFTW's threads library loaded from then on. Any thread, before its first
/// plan.
void MakeFftwPlannerThreadSafe();

}  // namespace korvane

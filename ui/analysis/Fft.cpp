/*
 * Owns two FFTW arrays and the plan bound to them, taking the planner lock to make or destroy the
 * plan but not to execute it.
 */
#include "ui/analysis/Fft.h"

#include "ui/analysis/FftwPlanner.h"

#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>

RealFft::RealFft(int n) : size(n) {
  if (size < 2) {
    throw std::invalid_argument("RealFft: needs a size of at least 2");
  }
  const auto values = static_cast<std::size_t>(size);
  const auto pairs = static_cast<std::size_t>(BinCount());
  input = static_cast<double*>(fftw_malloc(sizeof(double) * values));
  output = static_cast<double*>(fftw_malloc(sizeof(fftw_complex) * pairs));
  // A constructor that throws gets no destructor call, so both failure paths free the arrays
  // themselves.
  if (input == nullptr || output == nullptr) {
    fftw_free(input);
    fftw_free(output);
    throw std::bad_alloc();
  }
  // fftw_malloc leaves its memory unset; MultiResolution counts on these zeros for the padding
  // half it never writes.
  std::fill_n(input, values, 0.0);
  std::fill_n(output, 2 * pairs, 0.0);
  {
    const korvane::FftwPlannerHold hold;
    plan = fftw_plan_dft_r2c_1d(size, input, reinterpret_cast<fftw_complex*>(output), FFTW_ESTIMATE);
  }
  if (plan == nullptr) {
    fftw_free(input);
    fftw_free(output);
    throw std::runtime_error("RealFft: FFTW could not plan the transform");
  }
}

RealFft::~RealFft() {
  {
    const korvane::FftwPlannerHold hold;
    fftw_destroy_plan(static_cast<fftw_plan>(plan));
  }
  fftw_free(input);
  fftw_free(output);
}

void RealFft::Execute() { fftw_execute(static_cast<fftw_plan>(plan)); }

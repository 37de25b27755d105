// One real-to-complex transform of a fixed size with its own arrays: the
// analysis's long windows go through it. The plan is made at construction
// with FFTW's estimating planner, which reads no clock and runs no trial
// transform, so building one costs little and touches neither array.
#pragma once

#include <memory>

class RealFft {
 public:
  /// Plans a transform of size real values (size >= 2). Throws
  /// std::bad_alloc when memory runs out and std::runtime_error when FFTW
  /// cannot plan it.
  explicit RealFft(int size);
  ~RealFft();

  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;
  RealFft(RealFft&&) = delete;
  RealFft& operator=(RealFft&&) = delete;

  /// Real values transformed.
  int Size() const { return size; }
  /// Size / 2 + 1, complex values produced.
  int BinCount() const { return size / 2 + 1; }
  /// The input, Size() values, kept between transforms.
  double* Input() { return input; }
  /// The output, BinCount() pairs of real and imaginary parts.
  const double* Output() const { return output; }
  /// Transforms the input into the output; allocates nothing.
  void Execute();

 private:
  int size;
  double* input = nullptr;   // fftw_malloc'd
  double* output = nullptr;  // fftw_malloc'd, interleaved pairs
  void* plan = nullptr;      // fftw_plan
};

// Tells a double click of the primary button from two single ones: two
// presses within 400 ms, less than 4 pixels apart, with no drag between
// them (the pointer moved 4 pixels or more from the first press while the
// button was held). Interface thread.
#pragma once

class DoubleClick {
 public:
  static constexpr double kInterval = 0.4;  // seconds between the presses, at most
  static constexpr double kDistance = 4.0;  // pixels between them, less than

  /// A primary press at (x, y), time in seconds; true when it completes a
  /// double click (which then starts no other).
  bool Press(double time, double x, double y);
  /// Pointer motion while the primary button is held.
  void Motion(double x, double y);

 private:
  bool armed = false;  // a first press waits for its second
  double pressTime = 0.0;
  double pressX = 0.0;
  double pressY = 0.0;
};

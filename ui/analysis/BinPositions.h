// Where each FFT bin stands on the frequency axis, as a fraction of the
// whole axis from 0 Hz (0) to the Nyquist frequency (1). The spectrum's
// points and the waterfall's columns use this one rule, so they line up.
#pragma once

/// x position of bin i of count bins, on the logarithmic or linear axis.
///
/// Logarithmic: bin 0 at 0, and x(i) = ln(2i) / ln(2 count) for i >= 1,
/// evaluated as (ln i / ln count)(1 - d) + d with d = a / (a + 1),
/// a = ln 2 / ln count, all in single precision. Linear: i / (count - 1).
float BinPosition(int i, int count, bool logarithmic);

#pragma once

// Filters over one spectrum on the log axis (numLogBins points). The window of
// bin k with half-width h is [max (0, k - h), min (numLogBins - 1, k + h)]: it
// shrinks at both ends, nothing is mirrored or padded. Each costs O(numLogBins)
// whatever the width; the scratch arrays hold numLogBins + 1 values.

// Maximum over the window; a half-width below 1 copies. input != output.
void slidingMaximum (const float* input, float* output, int halfWidth, int* dequeIndices) noexcept;

// Mean over the window; a half-width below 1 copies. input may be output.
void movingAverage (const float* input, float* output, int halfWidth, double* prefixSums) noexcept;

// As movingAverage, with the half-width of bin k taken from halfWidths[k].
void variableMovingAverage (const float* input, float* output, const int* halfWidths, double* prefixSums) noexcept;

// Mean of input weighted by mask over the window of halfWidths[k]; where the
// window holds no weight the bin keeps its own value. input may be output.
void maskedMovingAverage (const float* input, const float* mask, float* output, const int* halfWidths,
                          double* maskSums, double* weightedSums) noexcept;

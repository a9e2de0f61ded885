#pragma once

// Filters over one spectrum on the log axis (numLogBins points). The window of
// bin k with half-width h is [max (0, k - h), min (numLogBins - 1, k + h)]: it
// shrinks at both ends, nothing is mirrored or padded. The averages cost
// O(numLogBins) whatever the width and take numLogBins + 1 doubles of scratch.

// Maximum over the window; a half-width below 1 copies. O(numLogBins log width);
// scratch holds numLogBins floats. input, output and scratch are distinct.
void slidingMaximum (const float* input, float* output, int halfWidth, float* scratch) noexcept;

// Mean over the window; a half-width below 1 copies. input may be output.
void movingAverage (const float* input, float* output, int halfWidth, double* prefixSums) noexcept;

// The variable-width filters below run fastest where the half-widths stay the
// same up to the top of the axis (they shrink with frequency). This is where
// that starts; a caller that keeps its half-widths can find it once and pass
// it to the forms that take uniformFrom.
int uniformHalfWidthStart (const int* halfWidths) noexcept;

// As movingAverage, with the half-width of bin k taken from halfWidths[k].
void variableMovingAverage (const float* input, float* output, const int* halfWidths, double* prefixSums) noexcept;
void variableMovingAverage (const float* input, float* output, const int* halfWidths, int uniformFrom,
                            double* prefixSums) noexcept;

// A masked average in two parts, since the detector averages several inputs
// under one mask: the inverse of the mask's sum over the window of
// halfWidths[k], 0 where the window holds no weight...
void maskedWindowWeights (const float* mask, const int* halfWidths, double* maskSums, float* inverseWeights) noexcept;
void maskedWindowWeights (const float* mask, const int* halfWidths, int uniformFrom, double* maskSums,
                          float* inverseWeights) noexcept;

// ...then the mean of input weighted by mask over that window; where the
// window holds no weight the bin keeps its own value. input may be output.
void maskedMovingAverage (const float* input, const float* mask, const float* inverseWeights,
                          const int* halfWidths, float* output, double* weightedSums) noexcept;
void maskedMovingAverage (const float* input, const float* mask, const float* inverseWeights,
                          const int* halfWidths, int uniformFrom, float* output, double* weightedSums) noexcept;

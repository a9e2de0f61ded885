#pragma once

#include "DisplaySnapshot.h"
#include "SimdDispatch.h"

#include <vector>

// Filters over one spectrum on the log axis (numLogBins points). The window of
// bin k with half-width h is [max (0, k - h), min (numLogBins - 1, k + h)]: it
// shrinks at both ends, nothing is mirrored or padded. Averages come from prefix
// sums in double precision and cost O(numLogBins) whatever the width.

// Maximum over the window; a half-width below 1 copies. O(numLogBins log width);
// scratch holds numLogBins floats. input, output and scratch are distinct.
void slidingMaximum (const float* input, float* output, int halfWidth, float* scratch,
                     SimdPath path = SimdPath::baseline) noexcept;

// The same for the bins [from, to) only, reading the input their windows reach.
void slidingMaximum (const float* input, float* output, int halfWidth, int from, int to, float* scratch,
                     SimdPath path = SimdPath::baseline) noexcept;

// Prefix sums sums[i] = input[0] + ... + input[i - 1], i = 0..numLogBins, in
// double precision. The double form sums in place: on entry sums[1 + j] holds
// input[j], as whoever computes the terms writes them.
void buildPrefixSums (double* sums, SimdPath path = SimdPath::baseline) noexcept;

// The same for count values of any stretch of an input: sums holds count + 1.
void buildPrefixSums (const float* input, int count, double* sums, SimdPath path = SimdPath::baseline) noexcept;

// Mean over the window; a half-width below 1 copies. input may be output;
// prefixScratch holds numLogBins + 1 doubles.
void movingAverage (const float* input, float* output, int halfWidth, double* prefixScratch,
                    SimdPath path = SimdPath::baseline) noexcept;

// The same for the bins [from, to) only, reading the input their windows reach.
void movingAverage (const float* input, float* output, int halfWidth, int from, int to, double* prefixScratch,
                    SimdPath path = SimdPath::baseline) noexcept;

// Where per-bin half-widths start to stay the same up to the top of the axis
// (the detector's shrink with frequency).
int uniformHalfWidthStart (const int* halfWidths) noexcept;

// The windows of per-bin half-widths and 1 / their lengths, built once while the
// half-widths stay. From uniformFrom up, the windows that the axis does not clip
// are read in bulk.
struct WindowTable
{
    void prepare(); // sizes the arrays
    void build (const int* halfWidths, int uniformFrom) noexcept;

    std::vector<int> lo, end;          // window of bin k: [lo[k], end[k])
    std::vector<double> inverseLength; // 1 / (end[k] - lo[k])
    int wholeFrom = 0, wholeTo = 0;    // bins whose windows are whole with wholeHalfWidth
    int wholeHalfWidth = 0;
};

// Means over the table's windows; sums are the input's prefix sums.
void variableMeans (const double* sums, const WindowTable& windows, float* output,
                    SimdPath path = SimdPath::baseline) noexcept;

// A masked average, whose mask holds only 0 and 1, in two parts since the
// detector averages several inputs under one mask. First the weights: 1 / the
// mask's sum over window k, 0 where the window holds none; maskSums are the
// prefix sums of the mask...
void maskedWindowWeights (const double* maskSums, const WindowTable& windows, double* inverseWeights,
                          SimdPath path = SimdPath::baseline) noexcept;

// ...then the means: sums are the prefix sums of input x mask; where a window
// holds no weight the bin takes own[k], the input's own value.
void maskedMeans (const double* sums, const WindowTable& windows, const double* inverseWeights, const float* own,
                  float* output, SimdPath path = SimdPath::baseline) noexcept;

// The masked means of one pass of an average re-taken with peaks clipped,
// written as the next pass's terms: mask[k] x min (own[k], mean + clipDb), to
// be summed in place (terms is the next sums + 1).
void maskedClippedTerms (const double* sums, const WindowTable& windows, const double* inverseWeights, const float* own,
                         const float* mask, float clipDb, double* terms, SimdPath path = SimdPath::baseline) noexcept;

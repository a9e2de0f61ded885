#pragma once

#include "DisplaySnapshot.h"
#include "SimdDispatch.h"

#include <array>
#include <cstddef>
#include <vector>

// Filters over one spectrum on the log axis (numLogBins points). The window of
// bin k with half-width h is [max (0, k - h), min (numLogBins - 1, k + h)]: it
// shrinks at both ends, nothing is mirrored or padded. Averages come from prefix
// sums in double precision and cost O(numLogBins) whatever the width.

// Maximum over the window; a half-width below 1 copies. O(numLogBins log width);
// scratch holds numLogBins floats. input, output and scratch are distinct.
void slidingMaximum (const float* input, float* output, int halfWidth, float* scratch,
                     SimdPath path) noexcept;

// The same for the bins [from, to) only, reading the input their windows reach.
void slidingMaximum (const float* input, float* output, int halfWidth, int from, int to, float* scratch,
                     SimdPath path) noexcept;

// Prefix sums sum[i] = input[0] + ... + input[i - 1] in double precision. They
// are built as running sums over four parts of the input side by side (one
// running sum would make every addition wait for the last) and joined only where
// a sum is read: sum[i] = partial[i] + the sum of the parts before i's own.
struct PrefixSums
{
    static constexpr int numParts = 4;

    // The part that sum[i] ends in; sum[0] counts as the first part's.
    int partOf (int i) const noexcept { return i <= partLength ? 0 : (i - 1) / partLength; }
    double at (int i) const noexcept { return partial[i] + partOffsets[(size_t) partOf (i)]; }

    double* partial = nullptr;
    int partLength = 0;
    std::array<double, numParts> partOffsets {};
};

// The length of the parts that the sums of count values come in: for a long
// input not a power of two, so that the four sums stored at once never share the
// low address bits of the loads that follow them.
constexpr int prefixSumPartLength (int count) noexcept
{
    const int quarter = (count + PrefixSums::numParts - 1) / PrefixSums::numParts;
    return count < 256 ? quarter : (quarter + 7) / 8 * 8 + 8;
}

// The sums of the whole axis, in place: on entry partial[1 + j] holds input[j],
// as whoever computes the terms writes them.
PrefixSums sumInPlace (double* partial) noexcept;

// The sums of count values of any stretch of an input; partial holds count + 1.
// The window tables read sums of the whole axis, count numLogBins.
PrefixSums buildPrefixSums (const float* input, int count, double* partial) noexcept;

// Mean over the window; a half-width below 1 copies. input may be output;
// prefixScratch holds numLogBins + 1 doubles.
void movingAverage (const float* input, float* output, int halfWidth, double* prefixScratch,
                    SimdPath path) noexcept;

// The same for the bins [from, to) only, reading the input their windows reach.
void movingAverage (const float* input, float* output, int halfWidth, int from, int to, double* prefixScratch,
                    SimdPath path) noexcept;

// The means for the bins [from, to) from the prefix sums of the input from bin
// base on, base no later than where their windows start; halfWidth at least 1.
void evenMeans (const PrefixSums& sums, int base, int halfWidth, int from, int to, float* output,
                SimdPath path) noexcept;

// Where per-bin half-widths start to stay the same up to the top of the axis
// (the detector's shrink with frequency).
int uniformHalfWidthStart (const int* halfWidths) noexcept;

// The windows of per-bin half-widths over the whole axis and 1 / their
// lengths, built once while the half-widths stay. The bins fall into stretches
// whose windows start in one part of the axis' sums and end in one, read with
// two offsets; where the windows are whole with the top's half-width (from
// uniformFrom up) a stretch is read in bulk.
struct WindowTable
{
    struct Stretch
    {
        int from, to;
        int upperPart, lowerPart; // of the sums at the windows' ends and starts
        bool whole;               // windows [k - wholeHalfWidth, k + wholeHalfWidth]
    };

    void prepare(); // sizes the arrays
    void build (const int* halfWidths, int uniformFrom) noexcept;

    std::vector<int> lo, end;          // window of bin k: [lo[k], end[k])
    std::vector<double> inverseLength; // 1 / (end[k] - lo[k])
    int wholeHalfWidth = 0;
    std::vector<Stretch> stretches;    // room for one per bin
    int numStretches = 0;
};

// Means over the table's windows.
void variableMeans (const PrefixSums& sums, const WindowTable& windows, float* output,
                    SimdPath path) noexcept;

// A masked average, whose mask holds only 0 and 1, in two parts since the
// detector averages several inputs under one mask. First the weights: 1 / the
// mask's sum over window k, 0 where the window holds none; maskSums are the
// prefix sums of the mask...
void maskedWindowWeights (const PrefixSums& maskSums, const WindowTable& windows, double* inverseWeights) noexcept;

// ...then the means: sums are the prefix sums of input x mask; where a window
// holds no weight the bin takes own[k], the input's own value.
void maskedMeans (const PrefixSums& sums, const WindowTable& windows, const double* inverseWeights, const float* own,
                  float* output) noexcept;

// The masked means of one pass of an average re-taken with peaks clipped,
// written as the next pass's terms: mask[k] x min (own[k], mean + clipDb), to
// be summed in place (terms is the next partial sums + 1).
void maskedClippedTerms (const PrefixSums& sums, const WindowTable& windows, const double* inverseWeights,
                         const float* own, const float* mask, float clipDb, double* terms,
                         SimdPath path) noexcept;

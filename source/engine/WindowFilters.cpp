#include "WindowFilters.h"

#include "DisplaySnapshot.h"

#include <algorithm>
#include <array>

namespace
{
constexpr int n = numLogBins;
constexpr double emptyMask = 1.0e-9;

// Prefix sums are built over four quarters of the axis at once and joined
// afterwards: one running sum would make every addition wait for the last.
constexpr int numParts = 4;
constexpr int partLength = n / numParts;
static_assert (partLength * numParts == n, "the axis splits into equal parts");

// 1 / count for every possible window length.
constexpr auto reciprocals = []
{
    std::array<double, n + 1> r {};
    for (int count = 1; count <= n; ++count)
        r[(size_t) count] = 1.0 / count;
    return r;
}();

struct Window
{
    int lo, hi;
};

Window windowAround (int k, int halfWidth) noexcept
{
    return { std::max (0, k - halfWidth), std::min (n - 1, k + halfWidth) };
}

double meanOver (const double* sums, Window w) noexcept
{
    return (sums[w.hi + 1] - sums[w.lo]) * reciprocals[(size_t) (w.hi - w.lo + 1)];
}

void joinParts (double* sums) noexcept
{
    for (int part = 1; part < numParts; ++part)
    {
        const double offset = sums[part * partLength];
        for (int i = part * partLength + 1; i <= (part + 1) * partLength; ++i)
            sums[i] += offset;
    }
}

void buildPrefixSums (const float* input, double* sums) noexcept
{
    std::array<double, numParts> running {};
    sums[0] = 0.0;
    for (int i = 0; i < partLength; ++i)
        for (int part = 0; part < numParts; ++part)
        {
            const int j = part * partLength + i;
            running[(size_t) part] += (double) input[j];
            sums[j + 1] = running[(size_t) part];
        }

    joinParts (sums);
}

void buildWeightedPrefixSums (const float* input, const float* weights, double* sums) noexcept
{
    std::array<double, numParts> running {};
    sums[0] = 0.0;
    for (int i = 0; i < partLength; ++i)
        for (int part = 0; part < numParts; ++part)
        {
            const int j = part * partLength + i;
            running[(size_t) part] += (double) input[j] * (double) weights[j];
            sums[j + 1] = running[(size_t) part];
        }

    joinParts (sums);
}

// The bins [begin, end) whose windows all have the top bin's half-width and
// are whole: there a window's sum comes from two contiguous loads, and the
// loops vectorise. uniformFrom is where that half-width starts to hold.
struct UniformWindows
{
    int begin, end, halfWidth;
};

UniformWindows uniformWindows (const int* halfWidths, int uniformFrom) noexcept
{
    const int h = std::max (0, halfWidths[n - 1]);
    const int begin = std::min (std::max (uniformFrom, h), n);
    return { begin, std::max (begin, n - h), h };
}

// Calls perWindow (k, lo, end) for every bin with its window [lo, end), the
// whole uniform windows in a loop of their own.
template <typename PerWindow>
void forEachWindow (const int* halfWidths, int uniformFrom, PerWindow&& perWindow) noexcept
{
    const auto uniform = uniformWindows (halfWidths, uniformFrom);
    const auto clipped = [&] (int k)
    {
        const auto w = windowAround (k, std::max (0, halfWidths[k]));
        perWindow (k, w.lo, w.hi + 1);
    };

    for (int k = 0; k < uniform.begin; ++k)
        clipped (k);
    for (int k = uniform.begin; k < uniform.end; ++k)
        perWindow (k, k - uniform.halfWidth, k + uniform.halfWidth + 1);
    for (int k = uniform.end; k < n; ++k)
        clipped (k);
}
}

int uniformHalfWidthStart (const int* halfWidths) noexcept
{
    const int top = std::max (0, halfWidths[n - 1]);
    int start = n - 1;
    while (start > 0 && std::max (0, halfWidths[start - 1]) == top)
        --start;
    return start;
}

void slidingMaximum (const float* input, float* output, int halfWidth, float* scratch) noexcept
{
    if (halfWidth < 1)
    {
        std::copy (input, input + n, output);
        return;
    }

    // scratch[i] becomes the maximum of input[i .. i + span - 1] (clipped at the
    // top) for the largest power-of-two span that fits the whole window; two
    // such spans then cover any window. Branch-free passes that vectorise.
    const int window = std::min (2 * halfWidth + 1, n);
    std::copy (input, input + n, scratch);
    int span = 1;
    for (; 2 * span <= window; span *= 2)
        for (int i = 0; i + span < n; ++i)
            scratch[i] = std::max (scratch[i], scratch[i + span]);

    // Windows clipped at the bottom: running maxima of the input.
    const int bottomEnd = std::min (halfWidth, n);
    float running = input[0];
    for (int i = 1; i < std::min (halfWidth, n); ++i)
        running = std::max (running, input[i]);
    for (int k = 0; k < bottomEnd; ++k)
    {
        if (k + halfWidth < n)
            running = std::max (running, input[k + halfWidth]);
        output[k] = running;
    }

    // Whole windows, then windows clipped at the top, where a span from the
    // window's start already reaches the end.
    const int topStart = std::max (bottomEnd, n - halfWidth);
    for (int k = bottomEnd; k < topStart; ++k)
        output[k] = std::max (scratch[k - halfWidth], scratch[k + halfWidth - span + 1]);

    for (int k = topStart; k < n; ++k)
    {
        const int lo = k - halfWidth;
        output[k] = std::max (scratch[lo], scratch[std::max (lo, n - span)]);
    }
}

void movingAverage (const float* input, float* output, int halfWidth, double* prefixSums) noexcept
{
    if (halfWidth < 1)
    {
        if (input != output)
            std::copy (input, input + n, output);
        return;
    }

    buildPrefixSums (input, prefixSums);

    // Whole windows in the middle, shrinking ones at the ends.
    const int middleStart = std::min (halfWidth, n);
    const int middleEnd = std::max (middleStart, n - halfWidth);
    const double wholeWindow = reciprocals[(size_t) std::min (n, 2 * halfWidth + 1)];

    for (int k = 0; k < middleStart; ++k)
        output[k] = (float) meanOver (prefixSums, windowAround (k, halfWidth));

    for (int k = middleStart; k < middleEnd; ++k)
        output[k] = (float) ((prefixSums[k + halfWidth + 1] - prefixSums[k - halfWidth]) * wholeWindow);

    for (int k = middleEnd; k < n; ++k)
        output[k] = (float) meanOver (prefixSums, windowAround (k, halfWidth));
}

void variableMovingAverage (const float* input, float* output, const int* halfWidths, double* prefixSums) noexcept
{
    variableMovingAverage (input, output, halfWidths, uniformHalfWidthStart (halfWidths), prefixSums);
}

void variableMovingAverage (const float* input, float* output, const int* halfWidths, int uniformFrom,
                            double* prefixSums) noexcept
{
    buildPrefixSums (input, prefixSums);
    forEachWindow (halfWidths, uniformFrom, [&] (int k, int lo, int end)
                   { output[k] = (float) ((prefixSums[end] - prefixSums[lo]) * reciprocals[(size_t) (end - lo)]); });
}

void maskedWindowWeights (const float* mask, const int* halfWidths, double* maskSums, float* inverseWeights) noexcept
{
    maskedWindowWeights (mask, halfWidths, uniformHalfWidthStart (halfWidths), maskSums, inverseWeights);
}

void maskedWindowWeights (const float* mask, const int* halfWidths, int uniformFrom, double* maskSums,
                          float* inverseWeights) noexcept
{
    buildPrefixSums (mask, maskSums);
    forEachWindow (halfWidths, uniformFrom, [&] (int k, int lo, int end)
    {
        const double weight = maskSums[end] - maskSums[lo];
        inverseWeights[k] = weight > emptyMask ? (float) (1.0 / weight) : 0.0f;
    });
}

void maskedMovingAverage (const float* input, const float* mask, const float* inverseWeights,
                          const int* halfWidths, float* output, double* weightedSums) noexcept
{
    maskedMovingAverage (input, mask, inverseWeights, halfWidths, uniformHalfWidthStart (halfWidths), output,
                         weightedSums);
}

void maskedMovingAverage (const float* input, const float* mask, const float* inverseWeights,
                          const int* halfWidths, int uniformFrom, float* output, double* weightedSums) noexcept
{
    buildWeightedPrefixSums (input, mask, weightedSums);
    forEachWindow (halfWidths, uniformFrom, [&] (int k, int lo, int end)
    {
        // Loaded whether needed or not, so that the choice below vectorises.
        const float own = input[k];
        const float inverseWeight = inverseWeights[k];
        const auto mean = (float) ((weightedSums[end] - weightedSums[lo]) * (double) inverseWeight);
        output[k] = inverseWeight > 0.0f ? mean : own;
    });
}

#include "WindowFilters.h"

#include "DisplaySnapshot.h"

#include <algorithm>

namespace
{
constexpr int n = numLogBins;
constexpr double emptyMask = 1.0e-9;

struct Window
{
    int lo, hi;
};

Window windowAround (int k, int halfWidth) noexcept
{
    return { std::max (0, k - halfWidth), std::min (n - 1, k + halfWidth) };
}

void buildPrefixSums (const float* input, double* sums) noexcept
{
    sums[0] = 0.0;
    for (int i = 0; i < n; ++i)
        sums[i + 1] = sums[i] + (double) input[i];
}

double sumOver (const double* sums, Window w) noexcept
{
    return sums[w.hi + 1] - sums[w.lo];
}
}

void slidingMaximum (const float* input, float* output, int halfWidth, int* dequeIndices) noexcept
{
    if (halfWidth < 1)
    {
        std::copy (input, input + n, output);
        return;
    }

    // Indices whose values fall strictly from front to back; the front is the
    // maximum of the window that ends at k.
    int front = 0;
    int back = 0;

    for (int k = 0; k < n + halfWidth; ++k)
    {
        if (k < n)
        {
            while (back > front && input[dequeIndices[back - 1]] <= input[k])
                --back;
            dequeIndices[back++] = k;
        }

        if (k >= halfWidth)
        {
            while (dequeIndices[front] < k - 2 * halfWidth)
                ++front;
            output[k - halfWidth] = input[dequeIndices[front]];
        }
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
    for (int k = 0; k < n; ++k)
    {
        const auto w = windowAround (k, halfWidth);
        output[k] = (float) (sumOver (prefixSums, w) / (double) (w.hi - w.lo + 1));
    }
}

void variableMovingAverage (const float* input, float* output, const int* halfWidths, double* prefixSums) noexcept
{
    buildPrefixSums (input, prefixSums);
    for (int k = 0; k < n; ++k)
    {
        const auto w = windowAround (k, std::max (0, halfWidths[k]));
        output[k] = (float) (sumOver (prefixSums, w) / (double) (w.hi - w.lo + 1));
    }
}

void maskedMovingAverage (const float* input, const float* mask, float* output, const int* halfWidths,
                          double* maskSums, double* weightedSums) noexcept
{
    maskSums[0] = 0.0;
    weightedSums[0] = 0.0;
    for (int i = 0; i < n; ++i)
    {
        maskSums[i + 1] = maskSums[i] + (double) mask[i];
        weightedSums[i + 1] = weightedSums[i] + (double) input[i] * (double) mask[i];
    }

    for (int k = 0; k < n; ++k)
    {
        const auto w = windowAround (k, std::max (0, halfWidths[k]));
        const double weight = sumOver (maskSums, w);
        if (weight > emptyMask)
            output[k] = (float) (sumOver (weightedSums, w) / weight);
        else
            output[k] = input[k];
    }
}

#include "WindowFilters.h"

#include <algorithm>

namespace
{
constexpr int n = numLogBins;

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

//==============================================================================
// The bulk loops, each compiled for baseline x86-64 and for AVX2.

// spans[i] = the larger of a[i] and a[i + 1] (a's last value alone at the top).
QZ_ALWAYS_INLINE void pairMaximaBody (const float* input, float* spans) noexcept
{
    for (int i = 0; i < n - 1; ++i)
        spans[i] = input[i] < input[i + 1] ? input[i + 1] : input[i];
    spans[n - 1] = input[n - 1];
}

// Doubles the span of every maximum that has room for it before the top.
QZ_ALWAYS_INLINE void doubleSpansBody (float* spans, int span) noexcept
{
    for (int i = 0; i < n - span; ++i)
        spans[i] = spans[i] < spans[i + span] ? spans[i + span] : spans[i];
}

// Two spans that start at the window's ends cover a whole window.
QZ_ALWAYS_INLINE void wholeMaximaBody (const float* firstSpans, const float* lastSpans, float* output, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        output[i] = firstSpans[i] < lastSpans[i] ? lastSpans[i] : firstSpans[i];
}

// sums[i] += offset over a quarter of the axis.
QZ_ALWAYS_INLINE void addOffsetBody (double* sums, double offset, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        sums[i] += offset;
}

// Means over windows [lo[k], end[k]) of any length...
QZ_ALWAYS_INLINE void clippedMeansBody (const double* sums, const int* lo, const int* end, const double* weights,
                                        float* output, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
        output[k] = (float) ((sums[end[k]] - sums[lo[k]]) * weights[k]);
}

// ...and over whole windows [k - h, k + h].
QZ_ALWAYS_INLINE void wholeMeansBody (const double* sums, int h, const double* weights, float* output, int from,
                                      int to) noexcept
{
    for (int k = from; k < to; ++k)
        output[k] = (float) ((sums[k + h + 1] - sums[k - h]) * weights[k]);
}

QZ_ALWAYS_INLINE void wholeEvenMeansBody (const double* sums, int h, double weight, float* output, int from,
                                          int to) noexcept
{
    for (int k = from; k < to; ++k)
        output[k] = (float) ((sums[k + h + 1] - sums[k - h]) * weight);
}

// Masked means: where a window holds no weight the bin keeps its own value.
QZ_ALWAYS_INLINE void clippedMaskedMeansBody (const double* sums, const int* lo, const int* end,
                                              const float* inverseWeights, const float* own, float* output, int from,
                                              int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const float inverseWeight = inverseWeights[k], ownValue = own[k];
        const auto mean = (float) ((sums[end[k]] - sums[lo[k]]) * (double) inverseWeight);
        output[k] = inverseWeight > 0.0f ? mean : ownValue;
    }
}

QZ_ALWAYS_INLINE void wholeMaskedMeansBody (const double* sums, int h, const float* inverseWeights, const float* own,
                                            float* output, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const float inverseWeight = inverseWeights[k], ownValue = own[k];
        const auto mean = (float) ((sums[k + h + 1] - sums[k - h]) * (double) inverseWeight);
        output[k] = inverseWeight > 0.0f ? mean : ownValue;
    }
}

// The mask's sums over windows are whole numbers; 1 / sum in single precision
// is what rounding 1 / sum in double to single gives for every such sum.
QZ_ALWAYS_INLINE void inverseWeightsBody (const double* maskSums, const int* lo, const int* end,
                                          float* inverseWeights, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const auto weight = (float) (maskSums[end[k]] - maskSums[lo[k]]);
        const float inverse = 1.0f / weight;
        inverseWeights[k] = weight > 0.5f ? inverse : 0.0f;
    }
}

QZ_ALWAYS_INLINE void wholeInverseWeightsBody (const double* maskSums, int h, float* inverseWeights, int from,
                                               int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const auto weight = (float) (maskSums[k + h + 1] - maskSums[k - h]);
        const float inverse = 1.0f / weight;
        inverseWeights[k] = weight > 0.5f ? inverse : 0.0f;
    }
}

// Masked means written as the next pass's terms: mask x min (own, mean + clipDb).
QZ_ALWAYS_INLINE void clippedTermsBody (const double* sums, const int* lo, const int* end, const float* inverseWeights,
                                        const float* own, const float* mask, float clipDb, double* terms, int from,
                                        int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const float inverseWeight = inverseWeights[k], ownValue = own[k];
        const auto mean = (float) ((sums[end[k]] - sums[lo[k]]) * (double) inverseWeight);
        const float ceiling = (inverseWeight > 0.0f ? mean : ownValue) + clipDb;
        terms[k] = (double) (ceiling < ownValue ? ceiling : ownValue) * (double) mask[k];
    }
}

QZ_ALWAYS_INLINE void wholeClippedTermsBody (const double* sums, int h, const float* inverseWeights, const float* own,
                                             const float* mask, float clipDb, double* terms, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const float inverseWeight = inverseWeights[k], ownValue = own[k];
        const auto mean = (float) ((sums[k + h + 1] - sums[k - h]) * (double) inverseWeight);
        const float ceiling = (inverseWeight > 0.0f ? mean : ownValue) + clipDb;
        terms[k] = (double) (ceiling < ownValue ? ceiling : ownValue) * (double) mask[k];
    }
}

void pairMaxima (const float* input, float* spans) noexcept { pairMaximaBody (input, spans); }
void doubleSpans (float* spans, int span) noexcept { doubleSpansBody (spans, span); }
void wholeMaxima (const float* firstSpans, const float* lastSpans, float* output, int count) noexcept
{
    wholeMaximaBody (firstSpans, lastSpans, output, count);
}
void addOffset (double* sums, double offset, int count) noexcept { addOffsetBody (sums, offset, count); }
void clippedMeans (const double* sums, const int* lo, const int* end, const double* weights, float* output, int from,
                   int to) noexcept
{
    clippedMeansBody (sums, lo, end, weights, output, from, to);
}
void wholeMeans (const double* sums, int h, const double* weights, float* output, int from, int to) noexcept
{
    wholeMeansBody (sums, h, weights, output, from, to);
}
void wholeEvenMeans (const double* sums, int h, double weight, float* output, int from, int to) noexcept
{
    wholeEvenMeansBody (sums, h, weight, output, from, to);
}
void clippedMaskedMeans (const double* sums, const int* lo, const int* end, const float* inverseWeights,
                         const float* own, float* output, int from, int to) noexcept
{
    clippedMaskedMeansBody (sums, lo, end, inverseWeights, own, output, from, to);
}
void wholeMaskedMeans (const double* sums, int h, const float* inverseWeights, const float* own, float* output,
                       int from, int to) noexcept
{
    wholeMaskedMeansBody (sums, h, inverseWeights, own, output, from, to);
}
void inverseWeightsOver (const double* maskSums, const int* lo, const int* end, float* inverseWeights, int from,
                         int to) noexcept
{
    inverseWeightsBody (maskSums, lo, end, inverseWeights, from, to);
}
void wholeInverseWeights (const double* maskSums, int h, float* inverseWeights, int from, int to) noexcept
{
    wholeInverseWeightsBody (maskSums, h, inverseWeights, from, to);
}
void clippedTerms (const double* sums, const int* lo, const int* end, const float* inverseWeights, const float* own,
                   const float* mask, float clipDb, double* terms, int from, int to) noexcept
{
    clippedTermsBody (sums, lo, end, inverseWeights, own, mask, clipDb, terms, from, to);
}
void wholeClippedTerms (const double* sums, int h, const float* inverseWeights, const float* own, const float* mask,
                        float clipDb, double* terms, int from, int to) noexcept
{
    wholeClippedTermsBody (sums, h, inverseWeights, own, mask, clipDb, terms, from, to);
}

QZ_TARGET_AVX2 void pairMaximaAvx2 (const float* input, float* spans) noexcept { pairMaximaBody (input, spans); }
QZ_TARGET_AVX2 void doubleSpansAvx2 (float* spans, int span) noexcept { doubleSpansBody (spans, span); }
QZ_TARGET_AVX2 void wholeMaximaAvx2 (const float* firstSpans, const float* lastSpans, float* output, int count) noexcept
{
    wholeMaximaBody (firstSpans, lastSpans, output, count);
}
QZ_TARGET_AVX2 void addOffsetAvx2 (double* sums, double offset, int count) noexcept
{
    addOffsetBody (sums, offset, count);
}
QZ_TARGET_AVX2 void clippedMeansAvx2 (const double* sums, const int* lo, const int* end, const double* weights, float* output, int from,
                   int to) noexcept
{
    clippedMeansBody (sums, lo, end, weights, output, from, to);
}
QZ_TARGET_AVX2 void wholeMeansAvx2 (const double* sums, int h, const double* weights, float* output, int from, int to) noexcept
{
    wholeMeansBody (sums, h, weights, output, from, to);
}
QZ_TARGET_AVX2 void wholeEvenMeansAvx2 (const double* sums, int h, double weight, float* output, int from, int to) noexcept
{
    wholeEvenMeansBody (sums, h, weight, output, from, to);
}
QZ_TARGET_AVX2 void clippedMaskedMeansAvx2 (const double* sums, const int* lo, const int* end, const float* inverseWeights,
                         const float* own, float* output, int from, int to) noexcept
{
    clippedMaskedMeansBody (sums, lo, end, inverseWeights, own, output, from, to);
}
QZ_TARGET_AVX2 void wholeMaskedMeansAvx2 (const double* sums, int h, const float* inverseWeights, const float* own, float* output,
                       int from, int to) noexcept
{
    wholeMaskedMeansBody (sums, h, inverseWeights, own, output, from, to);
}
QZ_TARGET_AVX2 void inverseWeightsAvx2 (const double* maskSums, const int* lo, const int* end, float* inverseWeights, int from,
                         int to) noexcept
{
    inverseWeightsBody (maskSums, lo, end, inverseWeights, from, to);
}
QZ_TARGET_AVX2 void wholeInverseWeightsAvx2 (const double* maskSums, int h, float* inverseWeights, int from, int to) noexcept
{
    wholeInverseWeightsBody (maskSums, h, inverseWeights, from, to);
}
QZ_TARGET_AVX2 void clippedTermsAvx2 (const double* sums, const int* lo, const int* end, const float* inverseWeights, const float* own,
                   const float* mask, float clipDb, double* terms, int from, int to) noexcept
{
    clippedTermsBody (sums, lo, end, inverseWeights, own, mask, clipDb, terms, from, to);
}
QZ_TARGET_AVX2 void wholeClippedTermsAvx2 (const double* sums, int h, const float* inverseWeights, const float* own, const float* mask,
                        float clipDb, double* terms, int from, int to) noexcept
{
    wholeClippedTermsBody (sums, h, inverseWeights, own, mask, clipDb, terms, from, to);
}

}

//==============================================================================
void slidingMaximum (const float* input, float* output, int halfWidth, float* scratch, SimdPath path) noexcept
{
    if (halfWidth < 1)
    {
        std::copy (input, input + n, output);
        return;
    }

    // scratch[i] becomes the maximum of input[i .. i + span - 1] (clipped at the
    // top) for the largest power-of-two span that fits the whole window; two
    // such spans then cover any window.
    const bool avx2 = path == SimdPath::avx2;
    const int window = std::min (2 * halfWidth + 1, n);
    avx2 ? pairMaximaAvx2 (input, scratch) : pairMaxima (input, scratch);
    int span = 2;
    for (; 2 * span <= window; span *= 2)
        avx2 ? doubleSpansAvx2 (scratch, span) : doubleSpans (scratch, span);

    // Windows clipped at the bottom: running maxima of the input.
    const int bottomEnd = std::min (halfWidth, n);
    float running = input[0];
    for (int i = 1; i < bottomEnd; ++i)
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
    const float* const first = scratch + bottomEnd - halfWidth;
    const float* const last = scratch + bottomEnd + halfWidth - span + 1;
    avx2 ? wholeMaximaAvx2 (first, last, output + bottomEnd, topStart - bottomEnd)
         : wholeMaxima (first, last, output + bottomEnd, topStart - bottomEnd);

    for (int k = topStart; k < n; ++k)
    {
        const int lo = k - halfWidth;
        output[k] = std::max (scratch[lo], scratch[std::max (lo, n - span)]);
    }
}

//==============================================================================
namespace
{
// Each quarter's running sums start from 0; the quarters are joined by adding
// the sum of everything before them. The quarters' first sums are peeled off so
// that the bulk additions meet aligned pairs.
void joinParts (double* sums, SimdPath path) noexcept
{
    for (int part = 1; part < numParts; ++part)
    {
        double* const first = sums + part * partLength + 1;
        const double offset = first[-1];
        first[0] += offset;
        path == SimdPath::avx2 ? addOffsetAvx2 (first + 1, offset, partLength - 1)
                               : addOffset (first + 1, offset, partLength - 1);
    }
}
}

void buildPrefixSums (const float* input, double* sums, SimdPath path) noexcept
{
    double running[numParts] {};
    sums[0] = 0.0;
    for (int i = 0; i < partLength; ++i)
        for (int part = 0; part < numParts; ++part)
        {
            const int j = part * partLength + i;
            running[part] += (double) input[j];
            sums[j + 1] = running[part];
        }

    joinParts (sums, path);
}

void buildPrefixSums (const double* input, double* sums, SimdPath path) noexcept
{
    double running[numParts] {};
    sums[0] = 0.0;
    for (int i = 0; i < partLength; ++i)
        for (int part = 0; part < numParts; ++part)
        {
            const int j = part * partLength + i;
            running[part] += input[j];
            sums[j + 1] = running[part];
        }

    joinParts (sums, path);
}

void movingAverage (const float* input, float* output, int halfWidth, double* prefixScratch, SimdPath path) noexcept
{
    if (halfWidth < 1)
    {
        if (input != output)
            std::copy (input, input + n, output);
        return;
    }

    double* const sums = prefixScratch;
    buildPrefixSums (input, sums, path);
    const auto clippedMean = [&] (int k)
    {
        const int lo = std::max (0, k - halfWidth), end = std::min (n, k + halfWidth + 1);
        output[k] = (float) ((sums[end] - sums[lo]) * reciprocals[(size_t) (end - lo)]);
    };

    // Whole windows in the middle, shrinking ones at the ends.
    const int middleStart = std::min (halfWidth, n);
    const int middleEnd = std::max (middleStart, n - halfWidth);
    const double wholeWindow = reciprocals[(size_t) std::min (n, 2 * halfWidth + 1)];

    for (int k = 0; k < middleStart; ++k)
        clippedMean (k);

    path == SimdPath::avx2 ? wholeEvenMeansAvx2 (sums, halfWidth, wholeWindow, output, middleStart, middleEnd)
                           : wholeEvenMeans (sums, halfWidth, wholeWindow, output, middleStart, middleEnd);

    for (int k = middleEnd; k < n; ++k)
        clippedMean (k);
}

//==============================================================================
void WindowTable::prepare()
{
    lo.assign ((size_t) n, 0);
    end.assign ((size_t) n, 0);
    inverseLength.assign ((size_t) n, 0.0);
    wholeFrom = wholeTo = wholeHalfWidth = 0;
}

int uniformHalfWidthStart (const int* halfWidths) noexcept
{
    const int top = std::max (0, halfWidths[n - 1]);
    int start = n - 1;
    while (start > 0 && std::max (0, halfWidths[start - 1]) == top)
        --start;
    return start;
}

void WindowTable::build (const int* halfWidths, int uniformFrom) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const int h = std::max (0, halfWidths[k]);
        lo[(size_t) k] = std::max (0, k - h);
        end[(size_t) k] = std::min (n, k + h + 1);
        inverseLength[(size_t) k] = reciprocals[(size_t) (end[(size_t) k] - lo[(size_t) k])];
    }

    wholeHalfWidth = std::max (0, halfWidths[n - 1]);
    wholeFrom = std::min (std::max (uniformFrom, wholeHalfWidth), n);
    wholeTo = std::max (wholeFrom, n - wholeHalfWidth);
}

void variableMeans (const double* sums, const WindowTable& windows, float* output, SimdPath path) noexcept
{
    const int* const lo = windows.lo.data();
    const int* const end = windows.end.data();
    const double* const weights = windows.inverseLength.data();
    const int from = windows.wholeFrom, to = windows.wholeTo, h = windows.wholeHalfWidth;

    if (path == SimdPath::avx2)
    {
        clippedMeansAvx2 (sums, lo, end, weights, output, 0, from);
        wholeMeansAvx2 (sums, h, weights, output, from, to);
        clippedMeansAvx2 (sums, lo, end, weights, output, to, n);
    }
    else
    {
        clippedMeans (sums, lo, end, weights, output, 0, from);
        wholeMeans (sums, h, weights, output, from, to);
        clippedMeans (sums, lo, end, weights, output, to, n);
    }
}

void maskedWindowWeights (const double* maskSums, const WindowTable& windows, float* inverseWeights,
                          SimdPath path) noexcept
{
    const int* const lo = windows.lo.data();
    const int* const end = windows.end.data();
    const int from = windows.wholeFrom, to = windows.wholeTo, h = windows.wholeHalfWidth;

    if (path == SimdPath::avx2)
    {
        inverseWeightsAvx2 (maskSums, lo, end, inverseWeights, 0, from);
        wholeInverseWeightsAvx2 (maskSums, h, inverseWeights, from, to);
        inverseWeightsAvx2 (maskSums, lo, end, inverseWeights, to, n);
    }
    else
    {
        inverseWeightsOver (maskSums, lo, end, inverseWeights, 0, from);
        wholeInverseWeights (maskSums, h, inverseWeights, from, to);
        inverseWeightsOver (maskSums, lo, end, inverseWeights, to, n);
    }
}

void maskedMeans (const double* sums, const WindowTable& windows, const float* inverseWeights, const float* own,
                  float* output, SimdPath path) noexcept
{
    const int* const lo = windows.lo.data();
    const int* const end = windows.end.data();
    const int from = windows.wholeFrom, to = windows.wholeTo, h = windows.wholeHalfWidth;

    if (path == SimdPath::avx2)
    {
        clippedMaskedMeansAvx2 (sums, lo, end, inverseWeights, own, output, 0, from);
        wholeMaskedMeansAvx2 (sums, h, inverseWeights, own, output, from, to);
        clippedMaskedMeansAvx2 (sums, lo, end, inverseWeights, own, output, to, n);
    }
    else
    {
        clippedMaskedMeans (sums, lo, end, inverseWeights, own, output, 0, from);
        wholeMaskedMeans (sums, h, inverseWeights, own, output, from, to);
        clippedMaskedMeans (sums, lo, end, inverseWeights, own, output, to, n);
    }
}

void maskedClippedTerms (const double* sums, const WindowTable& windows, const float* inverseWeights, const float* own,
                         const float* mask, float clipDb, double* terms, SimdPath path) noexcept
{
    const int* const lo = windows.lo.data();
    const int* const end = windows.end.data();
    const int from = windows.wholeFrom, to = windows.wholeTo, h = windows.wholeHalfWidth;

    if (path == SimdPath::avx2)
    {
        clippedTermsAvx2 (sums, lo, end, inverseWeights, own, mask, clipDb, terms, 0, from);
        wholeClippedTermsAvx2 (sums, h, inverseWeights, own, mask, clipDb, terms, from, to);
        clippedTermsAvx2 (sums, lo, end, inverseWeights, own, mask, clipDb, terms, to, n);
    }
    else
    {
        clippedTerms (sums, lo, end, inverseWeights, own, mask, clipDb, terms, 0, from);
        wholeClippedTerms (sums, h, inverseWeights, own, mask, clipDb, terms, from, to);
        clippedTerms (sums, lo, end, inverseWeights, own, mask, clipDb, terms, to, n);
    }
}

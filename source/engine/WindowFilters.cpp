#include "WindowFilters.h"

#include <algorithm>
#include <array>

namespace
{
constexpr int n = numLogBins;

// Prefix sums are built as running sums over four parts of the axis at once and
// joined afterwards: one running sum would make every addition wait for the
// last. The parts are not a power of two long, so that the four sums stored at
// once never share the low address bits of the loads that follow them.
constexpr int numParts = 4;
constexpr int partLength = 520;
constexpr int lastPartLength = n - (numParts - 1) * partLength;
static_assert (partLength % 2 == 0, "the parts' sums start on aligned pairs");
static_assert (lastPartLength > 0 && lastPartLength <= partLength, "the parts cover the axis");

// 1 / count for every possible window length.
constexpr auto reciprocals = []
{
    std::array<double, n + 1> r {};
    for (int count = 1; count <= n; ++count)
        r[(size_t) count] = 1.0 / count;
    return r;
}();

//==============================================================================
// The bulk loops, each written once as a plain loop and compiled for baseline
// x86-64 and for AVX2 (SimdDispatch.h).

// spans[i] = the larger of input[i] and input[i + 1] (the last value alone).
QZ_ALWAYS_INLINE void pairMaximaBody (const float* __restrict input, float* __restrict spans, int count) noexcept
{
    for (int i = 0; i < count - 1; ++i)
        spans[i] = input[i] < input[i + 1] ? input[i + 1] : input[i];
    spans[count - 1] = input[count - 1];
}

// Doubles the span of every maximum that has room for it before the end...
QZ_ALWAYS_INLINE void doubleSpansBody (float* spans, int span, int count) noexcept
{
    for (int i = 0; i < count - span; ++i)
        spans[i] = spans[i] < spans[i + span] ? spans[i + span] : spans[i];
}

// ...or quadruples it, in one pass over the spans instead of two.
QZ_ALWAYS_INLINE void quadrupleSpansBody (float* spans, int span, int count) noexcept
{
    for (int i = 0; i < count - 3 * span; ++i)
    {
        const float a = spans[i] < spans[i + span] ? spans[i + span] : spans[i];
        const float b = spans[i + 2 * span] < spans[i + 3 * span] ? spans[i + 3 * span] : spans[i + 2 * span];
        spans[i] = a < b ? b : a;
    }

    for (int i = std::max (0, count - 3 * span); i < count - span; ++i)
    {
        const float a = spans[i] < spans[i + span] ? spans[i + span] : spans[i];
        const float c = i + 2 * span < count ? spans[i + 2 * span] : a;
        spans[i] = a < c ? c : a;
    }
}

// Two spans that start at a window's ends cover the whole window.
QZ_ALWAYS_INLINE void wholeMaximaBody (const float* __restrict firstSpans, const float* __restrict lastSpans,
                                       float* __restrict output, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        output[i] = firstSpans[i] < lastSpans[i] ? lastSpans[i] : firstSpans[i];
}

QZ_ALWAYS_INLINE void addOffsetBody (double* sums, double offset, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        sums[i] += offset;
}

// Means over windows [lo[k], end[k]) of any length...
QZ_ALWAYS_INLINE void clippedMeansBody (const double* __restrict sums, const int* __restrict lo,
                                        const int* __restrict end, const double* __restrict weights,
                                        float* __restrict output, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
        output[k] = (float) ((sums[end[k]] - sums[lo[k]]) * weights[k]);
}

// ...and over whole windows [k - h, k + h].
QZ_ALWAYS_INLINE void wholeMeansBody (const double* __restrict sums, int h, const double* __restrict weights,
                                      float* __restrict output, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
        output[k] = (float) ((sums[k + h + 1] - sums[k - h]) * weights[k]);
}

// upper and lower are the sums at the first window's end and start.
QZ_ALWAYS_INLINE void wholeEvenMeansBody (const double* __restrict upper, const double* __restrict lower, double weight,
                                          float* __restrict output, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        output[i] = (float) ((upper[i] - lower[i]) * weight);
}

// The mask's sums over windows are whole numbers; 1 / sum in single precision
// is what rounding 1 / sum in double to single gives for every such sum.
QZ_ALWAYS_INLINE void inverseWeightsBody (const double* __restrict maskSums, const int* __restrict lo,
                                          const int* __restrict end, double* __restrict inverseWeights, int from,
                                          int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const auto weight = (float) (maskSums[end[k]] - maskSums[lo[k]]);
        const float inverse = 1.0f / weight;
        inverseWeights[k] = weight > 0.5f ? (double) inverse : 0.0;
    }
}

QZ_ALWAYS_INLINE void wholeInverseWeightsBody (const double* __restrict maskSums, int h,
                                               double* __restrict inverseWeights, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const auto weight = (float) (maskSums[k + h + 1] - maskSums[k - h]);
        const float inverse = 1.0f / weight;
        inverseWeights[k] = weight > 0.5f ? (double) inverse : 0.0;
    }
}

// Masked means; where a window holds no weight the bin keeps its own value.
QZ_ALWAYS_INLINE void maskedMeansBody (const double* __restrict sums, const int* __restrict lo,
                                       const int* __restrict end, const double* __restrict inverseWeights,
                                       const float* __restrict own, float* __restrict output, int from,
                                       int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const double inverseWeight = inverseWeights[k];
        const float ownValue = own[k];
        const auto mean = (float) ((sums[end[k]] - sums[lo[k]]) * inverseWeight);
        output[k] = inverseWeight > 0.0 ? mean : ownValue;
    }
}

QZ_ALWAYS_INLINE void wholeMaskedMeansBody (const double* __restrict sums, int h,
                                            const double* __restrict inverseWeights, const float* __restrict own,
                                            float* __restrict output, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const double inverseWeight = inverseWeights[k];
        const float ownValue = own[k];
        const auto mean = (float) ((sums[k + h + 1] - sums[k - h]) * inverseWeight);
        output[k] = inverseWeight > 0.0 ? mean : ownValue;
    }
}

// Masked means written as the next pass's terms: mask x min (own, mean + clipDb).
// A window without weight holds its own bin, whose mask is then 0 as well, so
// its term is 0 whichever value the mean takes.
QZ_ALWAYS_INLINE void clippedTermsBody (const double* __restrict sums, const int* __restrict lo,
                                        const int* __restrict end, const double* __restrict inverseWeights,
                                        const float* __restrict own, const float* __restrict mask, float clipDb,
                                        double* __restrict terms, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const auto ceiling = (float) ((sums[end[k]] - sums[lo[k]]) * inverseWeights[k]) + clipDb;
        terms[k] = (double) ((ceiling < own[k] ? ceiling : own[k]) * mask[k]);
    }
}

QZ_ALWAYS_INLINE void wholeClippedTermsBody (const double* __restrict sums, int h,
                                             const double* __restrict inverseWeights, const float* __restrict own,
                                             const float* __restrict mask, float clipDb, double* __restrict terms,
                                             int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const auto ceiling = (float) ((sums[k + h + 1] - sums[k - h]) * inverseWeights[k]) + clipDb;
        terms[k] = (double) ((ceiling < own[k] ? ceiling : own[k]) * mask[k]);
    }
}

//==============================================================================
// Each body as a baseline function and as an AVX2 function.

void pairMaxima (const float* input, float* spans, int count) noexcept { pairMaximaBody (input, spans, count); }
void doubleSpans (float* spans, int span, int count) noexcept { doubleSpansBody (spans, span, count); }
void quadrupleSpans (float* spans, int span, int count) noexcept { quadrupleSpansBody (spans, span, count); }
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
void wholeEvenMeans (const double* upper, const double* lower, double weight, float* output, int count) noexcept
{
    wholeEvenMeansBody (upper, lower, weight, output, count);
}
void inverseWeightsOver (const double* maskSums, const int* lo, const int* end, double* inverseWeights, int from,
                         int to) noexcept
{
    inverseWeightsBody (maskSums, lo, end, inverseWeights, from, to);
}
void wholeInverseWeights (const double* maskSums, int h, double* inverseWeights, int from, int to) noexcept
{
    wholeInverseWeightsBody (maskSums, h, inverseWeights, from, to);
}
void maskedMeansOver (const double* sums, const int* lo, const int* end, const double* inverseWeights, const float* own,
                      float* output, int from, int to) noexcept
{
    maskedMeansBody (sums, lo, end, inverseWeights, own, output, from, to);
}
void wholeMaskedMeans (const double* sums, int h, const double* inverseWeights, const float* own, float* output,
                       int from, int to) noexcept
{
    wholeMaskedMeansBody (sums, h, inverseWeights, own, output, from, to);
}
void clippedTerms (const double* sums, const int* lo, const int* end, const double* inverseWeights, const float* own,
                   const float* mask, float clipDb, double* terms, int from, int to) noexcept
{
    clippedTermsBody (sums, lo, end, inverseWeights, own, mask, clipDb, terms, from, to);
}
void wholeClippedTerms (const double* sums, int h, const double* inverseWeights, const float* own, const float* mask,
                        float clipDb, double* terms, int from, int to) noexcept
{
    wholeClippedTermsBody (sums, h, inverseWeights, own, mask, clipDb, terms, from, to);
}

QZ_TARGET_AVX2 void pairMaximaAvx2 (const float* input, float* spans, int count) noexcept
{
    pairMaximaBody (input, spans, count);
}
QZ_TARGET_AVX2 void doubleSpansAvx2 (float* spans, int span, int count) noexcept
{
    doubleSpansBody (spans, span, count);
}
QZ_TARGET_AVX2 void quadrupleSpansAvx2 (float* spans, int span, int count) noexcept
{
    quadrupleSpansBody (spans, span, count);
}
QZ_TARGET_AVX2 void wholeMaximaAvx2 (const float* firstSpans, const float* lastSpans, float* output, int count) noexcept
{
    wholeMaximaBody (firstSpans, lastSpans, output, count);
}
QZ_TARGET_AVX2 void addOffsetAvx2 (double* sums, double offset, int count) noexcept
{
    addOffsetBody (sums, offset, count);
}
QZ_TARGET_AVX2 void clippedMeansAvx2 (const double* sums, const int* lo, const int* end, const double* weights,
                                      float* output, int from, int to) noexcept
{
    clippedMeansBody (sums, lo, end, weights, output, from, to);
}
QZ_TARGET_AVX2 void wholeMeansAvx2 (const double* sums, int h, const double* weights, float* output, int from,
                                    int to) noexcept
{
    wholeMeansBody (sums, h, weights, output, from, to);
}
QZ_TARGET_AVX2 void wholeEvenMeansAvx2 (const double* upper, const double* lower, double weight, float* output,
                                        int count) noexcept
{
    wholeEvenMeansBody (upper, lower, weight, output, count);
}
QZ_TARGET_AVX2 void inverseWeightsAvx2 (const double* maskSums, const int* lo, const int* end, double* inverseWeights,
                                        int from, int to) noexcept
{
    inverseWeightsBody (maskSums, lo, end, inverseWeights, from, to);
}
QZ_TARGET_AVX2 void wholeInverseWeightsAvx2 (const double* maskSums, int h, double* inverseWeights, int from,
                                             int to) noexcept
{
    wholeInverseWeightsBody (maskSums, h, inverseWeights, from, to);
}
QZ_TARGET_AVX2 void maskedMeansAvx2 (const double* sums, const int* lo, const int* end, const double* inverseWeights,
                                     const float* own, float* output, int from, int to) noexcept
{
    maskedMeansBody (sums, lo, end, inverseWeights, own, output, from, to);
}
QZ_TARGET_AVX2 void wholeMaskedMeansAvx2 (const double* sums, int h, const double* inverseWeights, const float* own,
                                          float* output, int from, int to) noexcept
{
    wholeMaskedMeansBody (sums, h, inverseWeights, own, output, from, to);
}
QZ_TARGET_AVX2 void clippedTermsAvx2 (const double* sums, const int* lo, const int* end, const double* inverseWeights,
                                      const float* own, const float* mask, float clipDb, double* terms, int from,
                                      int to) noexcept
{
    clippedTermsBody (sums, lo, end, inverseWeights, own, mask, clipDb, terms, from, to);
}
QZ_TARGET_AVX2 void wholeClippedTermsAvx2 (const double* sums, int h, const double* inverseWeights, const float* own,
                                           const float* mask, float clipDb, double* terms, int from, int to) noexcept
{
    wholeClippedTermsBody (sums, h, inverseWeights, own, mask, clipDb, terms, from, to);
}

//==============================================================================
// Each part's running sums start from 0; the parts are joined by adding the sum
// of everything before them. A part's first sum is added alone when that lets
// the bulk additions meet aligned pairs.
void joinParts (double* sums, int length, int count, SimdPath path) noexcept
{
    for (int start = length; start < count; start += length)
    {
        const int end = std::min (count, start + length);
        const double offset = sums[start];
        int first = start + 1;
        if (first % 2 != 0)
            sums[first++] += offset;

        path == SimdPath::avx2 ? addOffsetAvx2 (sums + first, offset, end + 1 - first)
                               : addOffset (sums + first, offset, end + 1 - first);
    }
}
} // namespace

//==============================================================================
void slidingMaximum (const float* input, float* output, int halfWidth, float* scratch, SimdPath path) noexcept
{
    slidingMaximum (input, output, halfWidth, 0, n, scratch, path);
}

void slidingMaximum (const float* input, float* output, int halfWidth, int from, int to, float* scratch,
                     SimdPath path) noexcept
{
    if (halfWidth < 1)
    {
        std::copy (input + from, input + to, output + from);
        return;
    }

    // scratch[i] becomes the maximum of input[base + i .. base + i + span - 1]
    // (clipped where the windows of [from, to) stop reaching) for the largest
    // power-of-two span that fits a whole window; two such spans cover any window.
    const bool avx2 = path == SimdPath::avx2;
    const int base = std::max (0, from - halfWidth), top = std::min (n, to + halfWidth), count = top - base;
    const int window = std::min (2 * halfWidth + 1, n);
    avx2 ? pairMaximaAvx2 (input + base, scratch, count) : pairMaxima (input + base, scratch, count);
    int span = 2;
    for (; 4 * span <= window; span *= 4)
        avx2 ? quadrupleSpansAvx2 (scratch, span, count) : quadrupleSpans (scratch, span, count);
    if (2 * span <= window)
    {
        avx2 ? doubleSpansAvx2 (scratch, span, count) : doubleSpans (scratch, span, count);
        span *= 2;
    }

    // Windows clipped at the bottom of the axis: running maxima of the input.
    const int bottomEnd = std::min (halfWidth, to);
    if (from < bottomEnd)
    {
        float running = input[0];
        for (int i = 1; i < std::min (n, from + halfWidth); ++i)
            running = std::max (running, input[i]);
        for (int k = from; k < bottomEnd; ++k)
        {
            if (k + halfWidth < n)
                running = std::max (running, input[k + halfWidth]);
            output[k] = running;
        }
    }

    // Whole windows, then windows clipped at the top, where a span from the
    // window's start already reaches the end.
    const int wholeFrom = std::max (from, bottomEnd);
    const int wholeTo = std::max (wholeFrom, std::min (to, n - halfWidth));
    const float* const first = scratch + wholeFrom - halfWidth - base;
    const float* const last = scratch + wholeFrom + halfWidth - span + 1 - base;
    avx2 ? wholeMaximaAvx2 (first, last, output + wholeFrom, wholeTo - wholeFrom)
         : wholeMaxima (first, last, output + wholeFrom, wholeTo - wholeFrom);

    for (int k = wholeTo; k < to; ++k)
    {
        const int lo = k - halfWidth;
        output[k] = std::max (scratch[lo - base], scratch[std::max (lo, n - span) - base]);
    }
}

//==============================================================================
void buildPrefixSums (double* sums, SimdPath path) noexcept
{
    double running[numParts] {};
    for (int i = 0; i < lastPartLength; ++i)
        for (int part = 0; part < numParts; ++part)
        {
            double& sum = sums[part * partLength + i + 1];
            running[part] += sum;
            sum = running[part];
        }

    for (int i = lastPartLength; i < partLength; ++i)
        for (int part = 0; part < numParts - 1; ++part)
        {
            double& sum = sums[part * partLength + i + 1];
            running[part] += sum;
            sum = running[part];
        }

    sums[0] = 0.0;
    joinParts (sums, partLength, n, path);
}

void buildPrefixSums (const float* input, int count, double* sums, SimdPath path) noexcept
{
    sums[0] = 0.0;
    if (count < 4 * numParts)
    {
        double running = 0.0;
        for (int i = 0; i < count; ++i)
            sums[i + 1] = running += (double) input[i];
        return;
    }

    const int length = (count + numParts - 1) / numParts;
    const int last = count - (numParts - 1) * length;
    double running[numParts] {};
    for (int i = 0; i < last; ++i)
        for (int part = 0; part < numParts; ++part)
        {
            const int j = part * length + i;
            running[part] += (double) input[j];
            sums[j + 1] = running[part];
        }

    for (int i = last; i < length; ++i)
        for (int part = 0; part < numParts - 1; ++part)
        {
            const int j = part * length + i;
            running[part] += (double) input[j];
            sums[j + 1] = running[part];
        }

    joinParts (sums, length, count, path);
}

void movingAverage (const float* input, float* output, int halfWidth, double* prefixScratch, SimdPath path) noexcept
{
    movingAverage (input, output, halfWidth, 0, n, prefixScratch, path);
}

void movingAverage (const float* input, float* output, int halfWidth, int from, int to, double* prefixScratch,
                    SimdPath path) noexcept
{
    if (halfWidth < 1)
    {
        if (input != output)
            std::copy (input + from, input + to, output + from);
        return;
    }

    // Sums over the stretch that the windows of [from, to) reach:
    // sums[i] = input[base] + ... + input[base + i - 1].
    const int base = std::max (0, from - halfWidth), top = std::min (n, to + halfWidth);
    double* const sums = prefixScratch;
    buildPrefixSums (input + base, top - base, sums, path);

    const auto clippedMean = [&] (int k)
    {
        const int lo = std::max (0, k - halfWidth), end = std::min (n, k + halfWidth + 1);
        output[k] = (float) ((sums[end - base] - sums[lo - base]) * reciprocals[(size_t) (end - lo)]);
    };

    // Whole windows in the middle, windows the axis clips at its ends.
    const int wholeFrom = std::min (std::max (from, halfWidth), to);
    const int wholeTo = std::max (wholeFrom, std::min (to, n - halfWidth));
    for (int k = from; k < wholeFrom; ++k)
        clippedMean (k);

    const double wholeWindow = reciprocals[(size_t) std::min (n, 2 * halfWidth + 1)];
    const double* const upper = sums + wholeFrom + halfWidth + 1 - base;
    const double* const lower = sums + wholeFrom - halfWidth - base;
    path == SimdPath::avx2 ? wholeEvenMeansAvx2 (upper, lower, wholeWindow, output + wholeFrom, wholeTo - wholeFrom)
                           : wholeEvenMeans (upper, lower, wholeWindow, output + wholeFrom, wholeTo - wholeFrom);

    for (int k = wholeTo; k < to; ++k)
        clippedMean (k);
}

//==============================================================================
int uniformHalfWidthStart (const int* halfWidths) noexcept
{
    const int top = std::max (0, halfWidths[n - 1]);
    int start = n - 1;
    while (start > 0 && std::max (0, halfWidths[start - 1]) == top)
        --start;
    return start;
}

void WindowTable::prepare()
{
    lo.assign ((size_t) n, 0);
    end.assign ((size_t) n, 0);
    inverseLength.assign ((size_t) n, 0.0);
    wholeFrom = wholeTo = wholeHalfWidth = 0;
}

void WindowTable::build (const int* halfWidths, int uniformFrom) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        const int h = std::max (0, halfWidths[k]);
        lo[i] = std::max (0, k - h);
        end[i] = std::min (n, k + h + 1);
        inverseLength[i] = reciprocals[(size_t) (end[i] - lo[i])];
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

void maskedWindowWeights (const double* maskSums, const WindowTable& windows, double* inverseWeights,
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

void maskedMeans (const double* sums, const WindowTable& windows, const double* inverseWeights, const float* own,
                  float* output, SimdPath path) noexcept
{
    const int* const lo = windows.lo.data();
    const int* const end = windows.end.data();
    const int from = windows.wholeFrom, to = windows.wholeTo, h = windows.wholeHalfWidth;

    if (path == SimdPath::avx2)
    {
        maskedMeansAvx2 (sums, lo, end, inverseWeights, own, output, 0, from);
        wholeMaskedMeansAvx2 (sums, h, inverseWeights, own, output, from, to);
        maskedMeansAvx2 (sums, lo, end, inverseWeights, own, output, to, n);
    }
    else
    {
        maskedMeansOver (sums, lo, end, inverseWeights, own, output, 0, from);
        wholeMaskedMeans (sums, h, inverseWeights, own, output, from, to);
        maskedMeansOver (sums, lo, end, inverseWeights, own, output, to, n);
    }
}

void maskedClippedTerms (const double* sums, const WindowTable& windows, const double* inverseWeights, const float* own,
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

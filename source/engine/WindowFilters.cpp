/*
 * Runs sliding maximum and mean filters over the numLogBins-bin log axis. Maxima come from spans
 * whose power-of-two width grows by repeated doubling; two such spans cover any window. Means come
 * from double-precision prefix sums split into parts, each part's running sums starting at 0 and
 * joined by per-part offsets. A WindowTable holds each bin's window ends and groups bins into
 * stretches whose ends stay in the same parts, so each stretch's loop adds one constant offset.
 * Callers build the sums, prepare and build the table, then take means; the masked means need
 * maskedWindowWeights first.
 */
#include "WindowFilters.h"

#include <algorithm>

namespace
{
constexpr int n = numLogBins;
constexpr int numParts = PrefixSums::numParts;
// The axis's part length; sumInPlace and every WindowTable cut the axis at these boundaries, and
// the last part holds what remains.
constexpr int axisPartLength = prefixSumPartLength (n);
constexpr int lastAxisPartLength = n - (numParts - 1) * axisPartLength;
static_assert (lastAxisPartLength > 0 && lastAxisPartLength <= axisPartLength, "the parts cover the axis");

// 1 / count for every possible window length.
constexpr auto reciprocals = []
{
    // Entry 0 stays 0 and is never read, since every window holds at least its own bin.
    std::array<double, n + 1> r {};
    for (int count = 1; count <= n; ++count)
        r[(size_t) count] = 1.0 / count;
    return r;
}();

//==============================================================================
// The bulk loops, those named ...Body written once for baseline x86-64 and for
// AVX2 (SimdDispatch.h). A window's sum is the difference of the partial sums at
// its ends plus the offset between their parts. The loops over whole windows
// take the partial sums at the first window's end (upper) and start (lower);
// the others look each window up.

// spans[i] = the larger of input[i] and input[i + 1] (the last value alone).
QZ_ALWAYS_INLINE void pairMaximaBody (const float* __restrict input, float* __restrict spans, int count) noexcept
{
    // Every pass keeps spans[i] covering input[i .. min (i + span - 1, count - 1)]; this one sets
    // it up for span 2.
    for (int i = 0; i < count - 1; ++i)
        spans[i] = input[i] < input[i + 1] ? input[i + 1] : input[i];
    spans[count - 1] = input[count - 1];
}

// Doubles the span of every maximum that has room for it before the end...
QZ_ALWAYS_INLINE void doubleSpansBody (float* spans, int span, int count) noexcept
{
    // Ascending i reads only entries above i, which this pass has not yet overwritten, so it can
    // work in place; entries within span of the end keep their value, which already reaches the
    // last input.
    for (int i = 0; i < count - span; ++i)
        spans[i] = spans[i] < spans[i + span] ? spans[i + span] : spans[i];
}

// ...or quadruples it, in one pass over the spans instead of two.
QZ_ALWAYS_INLINE void quadrupleSpansBody (float* spans, int span, int count) noexcept
{
    // Here all four spans lie inside the data.
    for (int i = 0; i < count - 3 * span; ++i)
    {
        const float a = spans[i] < spans[i + span] ? spans[i + span] : spans[i];
        const float b = spans[i + 2 * span] < spans[i + 3 * span] ? spans[i + 3 * span] : spans[i + 2 * span];
        spans[i] = a < b ? b : a;
    }

    // Near the end the fourth span, then the third, would start past the data; the last span that
    // starts inside already reaches the end, so leaving the rest out loses nothing. Entries in the
    // final span stay as they are.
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

QZ_ALWAYS_INLINE void wholeEvenMeansBody (const double* __restrict upper, const double* __restrict lower,
                                          double offset, double weight, float* __restrict output, int count) noexcept
{
    // upper[i] and lower[i] step together because every whole window has the same width, and
    // weight is the reciprocal of that width.
    for (int i = 0; i < count; ++i)
        output[i] = (float) (((upper[i] - lower[i]) + offset) * weight);
}

QZ_ALWAYS_INLINE void meansBody (const double* __restrict sums, const int* __restrict lo, const int* __restrict end,
                                 double offset, const double* __restrict weights, float* __restrict output, int from,
                                 int to) noexcept
{
    // (sums[end[k]] - sums[lo[k]]) + offset is the sum over bins lo[k] .. end[k] - 1 only when
    // offset joins the parts that hold end[k] and lo[k], which each stretch keeps constant.
    for (int k = from; k < to; ++k)
        output[k] = (float) (((sums[end[k]] - sums[lo[k]]) + offset) * weights[k]);
}

QZ_ALWAYS_INLINE void wholeMeansBody (const double* __restrict upper, const double* __restrict lower, double offset,
                                      const double* __restrict weights, float* __restrict output, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        output[i] = (float) (((upper[i] - lower[i]) + offset) * weights[i]);
}

// The mask's sums over windows are whole numbers; 1 / sum in single precision
// is what rounding 1 / sum in double to single gives for every such sum.
void inverseWeightsOf (const double* __restrict maskSums, const int* __restrict lo, const int* __restrict end,
                       double offset, double* __restrict inverseWeights, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        // A window whose mask sums to 0 gets inverse weight 0, and the masked means read that as a
        // window with no weight.
        const auto weight = (float) ((maskSums[end[k]] - maskSums[lo[k]]) + offset);
        const float inverse = 1.0f / weight;
        inverseWeights[k] = weight > 0.5f ? (double) inverse : 0.0;
    }
}

void wholeInverseWeights (const double* __restrict upper, const double* __restrict lower, double offset,
                          double* __restrict inverseWeights, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto weight = (float) ((upper[i] - lower[i]) + offset);
        const float inverse = 1.0f / weight;
        inverseWeights[i] = weight > 0.5f ? (double) inverse : 0.0;
    }
}

// Masked means; where a window holds no weight the bin keeps its own value.
void maskedMeansOf (const double* __restrict sums, const int* __restrict lo, const int* __restrict end, double offset,
                    const double* __restrict inverseWeights, const float* __restrict own, float* __restrict output,
                    int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const double inverseWeight = inverseWeights[k];
        const float ownValue = own[k];
        // For an empty window the mean is its sum times 0; the bin's own value replaces it.
        const auto mean = (float) (((sums[end[k]] - sums[lo[k]]) + offset) * inverseWeight);
        output[k] = inverseWeight > 0.0 ? mean : ownValue;
    }
}

void wholeMaskedMeans (const double* __restrict upper, const double* __restrict lower, double offset,
                       const double* __restrict inverseWeights, const float* __restrict own, float* __restrict output,
                       int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const double inverseWeight = inverseWeights[i];
        const float ownValue = own[i];
        const auto mean = (float) (((upper[i] - lower[i]) + offset) * inverseWeight);
        output[i] = inverseWeight > 0.0 ? mean : ownValue;
    }
}

// Masked means written as the next pass's terms: mask x min (own, mean + clipDb).
// A window without weight holds its own bin, whose mask is then 0 as well, so
// its term is 0 whichever value the mean takes.
QZ_ALWAYS_INLINE void clippedTermsBody (const double* __restrict sums, const int* __restrict lo,
                                        const int* __restrict end, double offset,
                                        const double* __restrict inverseWeights, const float* __restrict own,
                                        const float* __restrict mask, float clipDb, double* __restrict terms, int from,
                                        int to) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const auto mean = (float) (((sums[end[k]] - sums[lo[k]]) + offset) * inverseWeights[k]);
        const float ceiling = mean + clipDb;
        terms[k] = (double) ((ceiling < own[k] ? ceiling : own[k]) * mask[k]);
    }
}

QZ_ALWAYS_INLINE void wholeClippedTermsBody (const double* __restrict upper, const double* __restrict lower,
                                             double offset, const double* __restrict inverseWeights,
                                             const float* __restrict own, const float* __restrict mask, float clipDb,
                                             double* __restrict terms, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto mean = (float) (((upper[i] - lower[i]) + offset) * inverseWeights[i]);
        const float ceiling = mean + clipDb;
        terms[i] = (double) ((ceiling < own[i] ? ceiling : own[i]) * mask[i]);
    }
}

//==============================================================================
// The loops that measured faster with wider vectors, as baseline functions and
// as AVX2 functions; the others stay baseline.

void pairMaxima (const float* input, float* spans, int count) noexcept { pairMaximaBody (input, spans, count); }
void doubleSpans (float* spans, int span, int count) noexcept { doubleSpansBody (spans, span, count); }
void quadrupleSpans (float* spans, int span, int count) noexcept { quadrupleSpansBody (spans, span, count); }
void wholeMaxima (const float* firstSpans, const float* lastSpans, float* output, int count) noexcept
{
    wholeMaximaBody (firstSpans, lastSpans, output, count);
}
void wholeEvenMeans (const double* upper, const double* lower, double offset, double weight, float* output,
                     int count) noexcept
{
    wholeEvenMeansBody (upper, lower, offset, weight, output, count);
}
void means (const double* sums, const int* lo, const int* end, double offset, const double* weights, float* output,
            int from, int to) noexcept
{
    meansBody (sums, lo, end, offset, weights, output, from, to);
}
void wholeMeans (const double* upper, const double* lower, double offset, const double* weights, float* output,
                 int count) noexcept
{
    wholeMeansBody (upper, lower, offset, weights, output, count);
}
void clippedTerms (const double* sums, const int* lo, const int* end, double offset, const double* inverseWeights,
                   const float* own, const float* mask, float clipDb, double* terms, int from, int to) noexcept
{
    clippedTermsBody (sums, lo, end, offset, inverseWeights, own, mask, clipDb, terms, from, to);
}
void wholeClippedTerms (const double* upper, const double* lower, double offset, const double* inverseWeights,
                        const float* own, const float* mask, float clipDb, double* terms, int count) noexcept
{
    wholeClippedTermsBody (upper, lower, offset, inverseWeights, own, mask, clipDb, terms, count);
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
QZ_TARGET_AVX2 void wholeEvenMeansAvx2 (const double* upper, const double* lower, double offset, double weight,
                                        float* output, int count) noexcept
{
    wholeEvenMeansBody (upper, lower, offset, weight, output, count);
}
QZ_TARGET_AVX2 void meansAvx2 (const double* sums, const int* lo, const int* end, double offset,
                               const double* weights, float* output, int from, int to) noexcept
{
    meansBody (sums, lo, end, offset, weights, output, from, to);
}
QZ_TARGET_AVX2 void wholeMeansAvx2 (const double* upper, const double* lower, double offset, const double* weights,
                                    float* output, int count) noexcept
{
    wholeMeansBody (upper, lower, offset, weights, output, count);
}
QZ_TARGET_AVX2 void clippedTermsAvx2 (const double* sums, const int* lo, const int* end, double offset,
                                      const double* inverseWeights, const float* own, const float* mask,
                                      float clipDb, double* terms, int from, int to) noexcept
{
    clippedTermsBody (sums, lo, end, offset, inverseWeights, own, mask, clipDb, terms, from, to);
}
QZ_TARGET_AVX2 void wholeClippedTermsAvx2 (const double* upper, const double* lower, double offset,
                                           const double* inverseWeights, const float* own, const float* mask,
                                           float clipDb, double* terms, int count) noexcept
{
    wholeClippedTermsBody (upper, lower, offset, inverseWeights, own, mask, clipDb, terms, count);
}

//==============================================================================
// Each part's running sums start from 0; a part's offset is the sum of
// everything before it.
void setPartOffsets (PrefixSums& sums, int count) noexcept
{
    // With partLength 4, partial[4] holds t0 + ... + t3, the total of part 0, so part 1's offset
    // is that total and part 2's adds partial[8], the total of part 1.
    sums.partOffsets[0] = 0.0;
    for (int part = 1; part < numParts; ++part)
    {
        const int start = std::min (count, part * sums.partLength);
        sums.partOffsets[(size_t) part] = sums.partOffsets[(size_t) part - 1] + sums.partial[start];
    }
}

// Calls read (stretch, offset, upper, lower) for each stretch of a table, with
// the offset that joins the parts of the sums at its windows' ends and starts
// and, for whole windows, the partial sums at the first window's end and start.
template <typename Read>
void forEachStretch (const PrefixSums& sums, const WindowTable& windows, Read&& read) noexcept
{
    // Whole stretches get contiguous pointers because there every window has half-width h and both
    // ends move one bin per step; the other stretches look their ends up through lo and end.
    const int h = windows.wholeHalfWidth;
    for (int i = 0; i < windows.numStretches; ++i)
    {
        const auto& s = windows.stretches[(size_t) i];
        // With partLength 4, the window over bins 2..5 reads partial[6] - partial[2] = (t4 + t5) -
        // (t0 + t1), and partOffsets[1] - partOffsets[0] = t0 + ... + t3 turns it into t2 + t3 +
        // t4 + t5.
        const double offset = sums.partOffsets[(size_t) s.upperPart] - sums.partOffsets[(size_t) s.lowerPart];
        if (s.whole)
            read (s, offset, sums.partial + s.from + h + 1, sums.partial + s.from - h);
        else
            read (s, offset, nullptr, nullptr);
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
    // A half-width below 1 is a one-bin window, so the output equals the input over [from, to).
    if (halfWidth < 1)
    {
        std::copy (input + from, input + to, output + from);
        return;
    }

    // scratch[i] becomes the maximum of input[base + i .. base + i + span - 1]
    // (clipped where the windows of [from, to) stop reaching) for the largest
    // power-of-two span that fits a whole window; two such spans cover any window.
    const int base = std::max (0, from - halfWidth), top = std::min (n, to + halfWidth), count = top - base;
    const int window = std::min (2 * halfWidth + 1, n);
    const bool avx2 = path == SimdPath::avx2;
    avx2 ? pairMaximaAvx2 (input + base, scratch, count) : pairMaxima (input + base, scratch, count);
    // The span goes 2, 8, 32 and so on by quadrupling, then doubles once if room is left, ending
    // at the largest power of two not above the window: half-width 5 gives window 11 and span 8,
    // and the spans at k - 5 and k - 2 cover k - 5 .. k + 5.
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
        // Here output[k] is the maximum of input[0 .. k + halfWidth]: running starts over input[0
        // .. from + halfWidth - 1] and each step adds the bin that enters at the top.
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
    // first points at the span that starts at each window's start k - halfWidth and last at the
    // span that ends at k + halfWidth, both shifted by base because scratch starts there.
    const float* const first = scratch + wholeFrom - halfWidth - base;
    const float* const last = scratch + wholeFrom + halfWidth - span + 1 - base;
    avx2 ? wholeMaximaAvx2 (first, last, output + wholeFrom, wholeTo - wholeFrom)
         : wholeMaxima (first, last, output + wholeFrom, wholeTo - wholeFrom);

    for (int k = wholeTo; k < to; ++k)
    {
        const int lo = k - halfWidth;
        // The window k - halfWidth .. n - 1 is covered by the span at its start, clipped at the
        // end, and the span ending at n - 1; when the window is shorter than a span, both indices
        // are the start and that clipped span alone reaches n - 1.
        output[k] = std::max (scratch[lo - base], scratch[std::max (lo, n - span) - base]);
    }
}

//==============================================================================
PrefixSums sumInPlace (double* partial) noexcept
{
    // On entry partial holds the n terms at indices 1..n, and they are replaced by their running
    // sums within each part; the inner loop keeps one independent running sum per part.
    double running[numParts] {};
    for (int i = 0; i < lastAxisPartLength; ++i)
        for (int part = 0; part < numParts; ++part)
        {
            double& sum = partial[part * axisPartLength + i + 1];
            running[part] += sum;
            sum = running[part];
        }

    // The last part has only lastAxisPartLength bins, so the remaining rows leave it out.
    for (int i = lastAxisPartLength; i < axisPartLength; ++i)
        for (int part = 0; part < numParts - 1; ++part)
        {
            double& sum = partial[part * axisPartLength + i + 1];
            running[part] += sum;
            sum = running[part];
        }

    // Index 0 is the sum of nothing; the loops never touch it.
    partial[0] = 0.0;
    PrefixSums sums;
    sums.partial = partial;
    sums.partLength = axisPartLength;
    setPartOffsets (sums, n);
    return sums;
}

PrefixSums buildPrefixSums (const float* input, int count, double* partial) noexcept
{
    PrefixSums sums;
    sums.partial = partial;
    // The part length follows count, so only sums built over all n bins share the axis's parts and
    // may be read through a WindowTable; evenMeans finds its own stretches from partLength.
    sums.partLength = prefixSumPartLength (count);
    partial[0] = 0.0;

    const int length = sums.partLength;
    const int last = count - (numParts - 1) * length;
    // When count is too short to give every part a bin, a single part holds plain running sums
    // with partLength = count.
    if (last <= 0)
    {
        sums.partLength = count;
        double running = 0.0;
        for (int i = 0; i < count; ++i)
            partial[i + 1] = running += (double) input[i];
        return sums;
    }

    double running[numParts] {};
    for (int i = 0; i < last; ++i)
        for (int part = 0; part < numParts; ++part)
        {
            const int j = part * length + i;
            running[part] += (double) input[j];
            partial[j + 1] = running[part];
        }

    for (int i = last; i < length; ++i)
        for (int part = 0; part < numParts - 1; ++part)
        {
            const int j = part * length + i;
            running[part] += (double) input[j];
            partial[j + 1] = running[part];
        }

    setPartOffsets (sums, count);
    return sums;
}

void movingAverage (const float* input, float* output, int halfWidth, double* prefixScratch, SimdPath path) noexcept
{
    movingAverage (input, output, halfWidth, 0, n, prefixScratch, path);
}

void movingAverage (const float* input, float* output, int halfWidth, int from, int to, double* prefixScratch,
                    SimdPath path) noexcept
{
    // Input and output may be the same array, since in the other branch the prefix sums are
    // complete before any output is written.
    if (halfWidth < 1)
    {
        if (input != output)
            std::copy (input + from, input + to, output + from);
        return;
    }

    // Sums over the stretch that the windows of [from, to) reach.
    const int base = std::max (0, from - halfWidth), top = std::min (n, to + halfWidth);
    // The sums start at base, so evenMeans subtracts base from every bin index it reads.
    evenMeans (buildPrefixSums (input + base, top - base, prefixScratch), base, halfWidth, from, to, output, path);
}

void evenMeans (const PrefixSums& sums, int base, int halfWidth, int from, int to, float* output,
                SimdPath path) noexcept
{
    const auto clippedMean = [&] (int k)
    {
        const int lo = std::max (0, k - halfWidth), end = std::min (n, k + halfWidth + 1);
        // Clipped windows divide by their own length: half-width 3 at k = 0 covers bins 0..3 and
        // divides by 4.
        output[k] = (float) ((sums.at (end - base) - sums.at (lo - base)) * reciprocals[(size_t) (end - lo)]);
    };

    // Whole windows in the middle, windows the axis clips at its ends.
    const int wholeFrom = std::min (std::max (from, halfWidth), to);
    const int wholeTo = std::max (wholeFrom, std::min (to, n - halfWidth));
    for (int k = from; k < wholeFrom; ++k)
        clippedMean (k);

    // The whole windows in stretches whose ends stay in one part each.
    const double wholeWindow = reciprocals[(size_t) std::min (n, 2 * halfWidth + 1)];
    for (int k = wholeFrom; k < wholeTo;)
    {
        const int upper = k + halfWidth + 1 - base, lower = k - halfWidth - base;
        const int upperPart = sums.partOf (upper), lowerPart = sums.partOf (lower);
        // Partial sums up to index (part + 1) × partLength belong to that part, so the stretch
        // ends where either end would pass that index, keeping the offset constant for the whole
        // stretch.
        const int stretchEnd = std::min ({ wholeTo, k + (upperPart + 1) * sums.partLength + 1 - upper,
                                           k + (lowerPart + 1) * sums.partLength + 1 - lower });
        const double offset = sums.partOffsets[(size_t) upperPart] - sums.partOffsets[(size_t) lowerPart];
        const double* const upperSums = sums.partial + upper;
        const double* const lowerSums = sums.partial + lower;
        path == SimdPath::avx2
            ? wholeEvenMeansAvx2 (upperSums, lowerSums, offset, wholeWindow, output + k, stretchEnd - k)
            : wholeEvenMeans (upperSums, lowerSums, offset, wholeWindow, output + k, stretchEnd - k);
        k = stretchEnd;
    }

    for (int k = wholeTo; k < to; ++k)
        clippedMean (k);
}

//==============================================================================
int uniformHalfWidthStart (const int* halfWidths) noexcept
{
    // Returns the first bin of the run at the top whose half-widths equal the last one's, with
    // negatives counted as 0 as in build; half-widths ending 4, 6, 6, 6 give the bin of the first
    // 6, and 0 means all match.
    const int top = std::max (0, halfWidths[n - 1]);
    int start = n - 1;
    while (start > 0 && std::max (0, halfWidths[start - 1]) == top)
        --start;
    return start;
}

void WindowTable::prepare()
{
    // Sizes every array here, so build, which is noexcept, only writes into them and needs prepare
    // first; a stretch never holds fewer than one bin, so there are at most n of them.
    lo.assign ((size_t) n, 0);
    end.assign ((size_t) n, 0);
    inverseLength.assign ((size_t) n, 0.0);
    wholeHalfWidth = 0;
    stretches.assign ((size_t) n, {});
    numStretches = 0;
}

void WindowTable::build (const int* halfWidths, int uniformFrom) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        // Each window is clipped to the axis, and inverseLength is one over its clipped length.
        const int h = std::max (0, halfWidths[k]);
        lo[i] = std::max (0, k - h);
        end[i] = std::min (n, k + h + 1);
        inverseLength[i] = reciprocals[(size_t) (end[i] - lo[i])];
    }

    // Whole stretches apply the top bin's half-width to every bin in them, so every half-width
    // from uniformFrom up must equal it, as uniformHalfWidthStart gives; the whole range also
    // leaves out bins within that half-width of either end, whose windows are clipped.
    wholeHalfWidth = std::max (0, halfWidths[n - 1]);
    const int wholeFrom = std::min (std::max (uniformFrom, wholeHalfWidth), n);
    const int wholeTo = std::max (wholeFrom, n - wholeHalfWidth);

    PrefixSums parts;
    // The parts are cut with the axis's part length, so the sums read through this table must
    // cover all n bins from bin 0.
    parts.partLength = axisPartLength;
    numStretches = 0;
    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        // Consecutive bins share a stretch while the parts of their window ends, the parts of
        // their starts and their whole flag all stay the same; a change in any of these opens a
        // new stretch.
        const Stretch next { k, k + 1, parts.partOf (end[i]), parts.partOf (lo[i]), k >= wholeFrom && k < wholeTo };
        auto* const current = numStretches > 0 ? &stretches[(size_t) numStretches - 1] : nullptr;
        if (current != nullptr && current->upperPart == next.upperPart && current->lowerPart == next.lowerPart
            && current->whole == next.whole)
            current->to = k + 1;
        else
            stretches[(size_t) numStretches++] = next;
    }
}

void variableMeans (const PrefixSums& sums, const WindowTable& windows, float* output, SimdPath path) noexcept
{
    // The mean of each bin over its own window: the stretch's offset joins the parts, and
    // inverseLength divides by the clipped length.
    const double* const weights = windows.inverseLength.data();
    const bool avx2 = path == SimdPath::avx2;
    forEachStretch (sums, windows, [&] (const WindowTable::Stretch& s, double offset, const double* upper,
                                        const double* lower)
    {
        const int* const lo = windows.lo.data();
        const int* const end = windows.end.data();
        if (s.whole)
            avx2 ? wholeMeansAvx2 (upper, lower, offset, weights + s.from, output + s.from, s.to - s.from)
                 : wholeMeans (upper, lower, offset, weights + s.from, output + s.from, s.to - s.from);
        else
            avx2 ? meansAvx2 (sums.partial, lo, end, offset, weights, output, s.from, s.to)
                 : means (sums.partial, lo, end, offset, weights, output, s.from, s.to);
    });
}

void maskedWindowWeights (const PrefixSums& maskSums, const WindowTable& windows, double* inverseWeights) noexcept
{
    forEachStretch (maskSums, windows, [&] (const WindowTable::Stretch& s, double offset, const double* upper,
                                            const double* lower)
    {
        // maskSums are prefix sums of a mask; each bin gets one over the mask's total in its
        // window, or 0 when that total is 0.
        if (s.whole)
            wholeInverseWeights (upper, lower, offset, inverseWeights + s.from, s.to - s.from);
        else
            inverseWeightsOf (maskSums.partial, windows.lo.data(), windows.end.data(), offset, inverseWeights, s.from,
                              s.to);
    });
}

void maskedMeans (const PrefixSums& sums, const WindowTable& windows, const double* inverseWeights, const float* own,
                  float* output) noexcept
{
    forEachStretch (sums, windows, [&] (const WindowTable::Stretch& s, double offset, const double* upper,
                                        const double* lower)
    {
        // inverseWeights must come from maskedWindowWeights over the same table, so that each
        // window's sum is divided by that window's mask total.
        if (s.whole)
            wholeMaskedMeans (upper, lower, offset, inverseWeights + s.from, own + s.from, output + s.from,
                              s.to - s.from);
        else
            maskedMeansOf (sums.partial, windows.lo.data(), windows.end.data(), offset, inverseWeights, own, output,
                           s.from, s.to);
    });
}

void maskedClippedTerms (const PrefixSums& sums, const WindowTable& windows, const double* inverseWeights,
                         const float* own, const float* mask, float clipDb, double* terms, SimdPath path) noexcept
{
    const bool avx2 = path == SimdPath::avx2;
    forEachStretch (sums, windows, [&] (const WindowTable::Stretch& s, double offset, const double* upper,
                                        const double* lower)
    {
        const int* const lo = windows.lo.data();
        const int* const end = windows.end.data();
        const int count = s.to - s.from;
        // terms[k] is written for each bin k, and a bin whose mask is 0 gets a term of 0 whatever
        // its mean.
        if (s.whole)
            avx2 ? wholeClippedTermsAvx2 (upper, lower, offset, inverseWeights + s.from, own + s.from, mask + s.from,
                                          clipDb, terms + s.from, count)
                 : wholeClippedTerms (upper, lower, offset, inverseWeights + s.from, own + s.from, mask + s.from,
                                      clipDb, terms + s.from, count);
        else
            avx2 ? clippedTermsAvx2 (sums.partial, lo, end, offset, inverseWeights, own, mask, clipDb, terms, s.from,
                                     s.to)
                 : clippedTerms (sums.partial, lo, end, offset, inverseWeights, own, mask, clipDb, terms, s.from,
                                 s.to);
    });
}

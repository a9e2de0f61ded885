#include "RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
// FFTW's planner is not reentrant.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// Estimated plans on the object's own aligned arrays: alignment lets FFTW use
// its SIMD codelets. Measured plans would be faster still, but FFTW chooses
// them by timing, so two runs could pick different algorithms and render
// results that differ in the last bits. No buffered solvers: those take
// scratch memory from the heap on every call.
constexpr unsigned planFlags = FFTW_ESTIMATE | FFTW_NO_BUFFERING;
} // namespace

struct RealFft::Plans
{
    explicit Plans (int size)
        : samples (fftwf_alloc_real ((size_t) size)),
          bins (fftwf_alloc_complex ((size_t) size / 2 + 1))
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        forward = fftwf_plan_dft_r2c_1d (size, samples, bins, planFlags);
        inverse = fftwf_plan_dft_c2r_1d (size, bins, samples, planFlags);
    }

    ~Plans()
    {
        {
            const std::lock_guard<std::mutex> lock (plannerLock());
            fftwf_destroy_plan (forward);
            fftwf_destroy_plan (inverse);
        }
        fftwf_free (bins);
        fftwf_free (samples);
    }

    float* samples;
    fftwf_complex* bins;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

RealFft::RealFft (int order)
    : size (1 << order),
      plans (std::make_unique<Plans> (size))
{
}

RealFft::~RealFft() = default;

float* RealFft::samples() const noexcept
{
    return plans->samples;
}

float* RealFft::bins() const noexcept
{
    return reinterpret_cast<float*> (plans->bins);
}

void RealFft::forward (float* spectrum) const noexcept
{
    // The bins go straight into the caller's buffer when it is aligned as the plan's own.
    if (spectrum == bins() || fftwf_alignment_of (spectrum) != fftwf_alignment_of (bins()))
    {
        fftwf_execute (plans->forward);
        if (spectrum != bins())
            std::memcpy (spectrum, bins(), ((size_t) size + 2) * sizeof (float));
    }
    else
    {
        fftwf_execute_dft_r2c (plans->forward, plans->samples, reinterpret_cast<fftwf_complex*> (spectrum));
    }
}

void RealFft::inverse() const noexcept
{
    fftwf_execute (plans->inverse);
}

void RealFft::performRealOnlyForwardTransform (float* data, bool ignoreNegativeFreqs) const noexcept
{
    std::memcpy (plans->samples, data, (size_t) size * sizeof (float));
    forward (data);

    if (! ignoreNegativeFreqs)
        for (int j = size / 2 + 1; j < size; ++j)
        {
            data[2 * j] = data[2 * (size - j)];
            data[2 * j + 1] = -data[2 * (size - j) + 1];
        }
}

void RealFft::performRealOnlyInverseTransform (float* data) const noexcept
{
    // The inverse plan overwrites its input, which is the object's own copy.
    std::memcpy (plans->bins, data, ((size_t) size + 2) * sizeof (float));
    inverse();

    const float scale = 1.0f / (float) size;
    std::transform (plans->samples, plans->samples + size, data, [scale] (float x) { return x * scale; });
}

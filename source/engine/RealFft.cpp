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

// Out of place, and no buffered solvers: the chosen plans then work in the
// caller's arrays alone.
constexpr unsigned planFlags = FFTW_ESTIMATE | FFTW_UNALIGNED | FFTW_NO_BUFFERING;
} // namespace

struct RealFft::Plans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

RealFft::RealFft (int order)
    : size (1 << order),
      spectrum ((size_t) size + 2),
      plans (std::make_unique<Plans>())
{
    std::vector<float> samples ((size_t) size);
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.data());

    const std::lock_guard<std::mutex> lock (plannerLock());
    plans->forward = fftwf_plan_dft_r2c_1d (size, samples.data(), bins, planFlags);
    plans->inverse = fftwf_plan_dft_c2r_1d (size, bins, samples.data(), planFlags);
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    fftwf_destroy_plan (plans->forward);
    fftwf_destroy_plan (plans->inverse);
}

void RealFft::performRealOnlyForwardTransform (float* data, bool ignoreNegativeFreqs) const noexcept
{
    fftwf_execute_dft_r2c (plans->forward, data, reinterpret_cast<fftwf_complex*> (spectrum.data()));
    std::memcpy (data, spectrum.data(), spectrum.size() * sizeof (float));

    if (! ignoreNegativeFreqs)
        for (int j = size / 2 + 1; j < size; ++j)
        {
            data[2 * j] = data[2 * (size - j)];
            data[2 * j + 1] = -data[2 * (size - j) + 1];
        }
}

void RealFft::performRealOnlyInverseTransform (float* data) const noexcept
{
    // The inverse plan overwrites its input, so it works on a copy.
    std::memcpy (spectrum.data(), data, spectrum.size() * sizeof (float));
    fftwf_execute_dft_c2r (plans->inverse, reinterpret_cast<fftwf_complex*> (spectrum.data()), data);

    const float scale = 1.0f / (float) size;
    std::transform (data, data + size, data, [scale] (float x) { return x * scale; });
}

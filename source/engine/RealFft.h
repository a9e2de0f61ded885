#pragma once

#include <memory>

// A real-only FFT with the contract of juce::dsp::FFT's real-only transforms,
// planned so that no transform allocates: FFTW's default in-place plans, which
// juce::dsp::FFT uses, take scratch memory from the heap on every call at the
// engine's sizes. Plans are made and destroyed under one lock; the transforms
// themselves may run on any thread, one at a time per object.
class RealFft
{
public:
    explicit RealFft (int order);
    ~RealFft();

    int getSize() const noexcept { return size; }

    // data holds 2 * size floats: size real samples in, and bins 0..size/2 out as
    // (re, im) pairs, unnormalised; with ignoreNegativeFreqs false, the bins
    // above size/2 are filled in as the conjugates of those below.
    void performRealOnlyForwardTransform (float* data, bool ignoreNegativeFreqs) const noexcept;

    // Bins 0..size/2 as (re, im) pairs in, size real samples out, scaled by 1 / size.
    void performRealOnlyInverseTransform (float* data) const noexcept;

    // The plan's own aligned arrays, for callers that window straight into the
    // transform's input and read its output where it lies: size real samples,
    // and size / 2 + 1 bins as (re, im) pairs.
    float* samples() const noexcept;
    float* bins() const noexcept;

    // samples() to bins 0..size/2, unnormalised, into spectrum (size + 2 floats,
    // or bins() itself). samples() is left as it was.
    void forward (float* spectrum) const noexcept;

    // bins() to samples(), unnormalised (size times the frame); overwrites bins().
    void inverse() const noexcept;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

private:
    struct Plans;

    int size;
    std::unique_ptr<Plans> plans; // with the aligned arrays the plans work in
};

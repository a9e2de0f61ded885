#pragma once

#include "RealFft.h"

#include <array>
#include <memory>
#include <vector>

// The least a spectral processor of the engine's shape can do: a Hann-windowed
// STFT that passes its input through (analysis, forward and inverse transform,
// overlap-add at hop N/4) on two channels, with the engine's FFT object. The
// engine's cost divided by this one is what the detection and gains add.
class StftFloor
{
public:
    explicit StftFloor (int fftSize);

    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    void hop (int numChannels) noexcept;

    int size, hopSize;
    int writePos = 0, hopCounter = 0;
    std::unique_ptr<RealFft> fft;
    std::vector<float> window, synthesisWindow;
    std::array<std::vector<float>, 2> inputRing, outputAccum;
};

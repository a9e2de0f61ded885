#pragma once

#include <array>

constexpr int numLogBins = 2048;

// The engine's published view for the spectrum display.
struct DisplaySnapshot
{
    std::array<float, numLogBins> inputDb {};
    std::array<float, numLogBins> outputDb {};
    std::array<float, numLogBins> reductionDb {};
    float fMin = 20.0f;
    float fMax = 22000.0f;
    int reducingBins = 0;
    int frameCounter = 0;
};

#pragma once

#include "DisplaySnapshot.h"

#include <vector>

// The memory of one detection channel, one value per log bin where it is an array.
struct DetectorState
{
    // Sizes the arrays to the log axis, then resets them.
    void prepare();

    // Back to the state before the first hop; the next hop seeds the averages.
    void reset();

    std::vector<float> focusAverageDb;      // one-pole average with the focus time constant
    std::vector<float> smoothedReductionDb; // the reduction target after attack and release
    std::vector<float> previousDb;          // last hop's spectrum, for the spectral flux
    std::vector<float> slowDb;              // 0.25 s average, for rising bins
    std::vector<float> squealEnvelopeDb;    // instant attack, 0.08 s release
    std::vector<float> longTermReductionDb; // 2.5 s average of the local maximum target
    float fluxMean = 0.0f;                  // running mean of the mid-band flux, dB per bin
    float transientEnvelope = 0.0f;         // 0..1, decays with 0.06 s
    float warmup = 0.0f;                    // rises towards 1 with 2.5 s
    bool initialised = false;
};

// One local maximum of the reduction target, a candidate for harmonic reduction.
struct Peak
{
    float reductionDb = 0.0f;
    int logBin = 0;
};

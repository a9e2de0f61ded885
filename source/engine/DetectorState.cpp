/*
 * Sizes and clears one detection channel's memory. prepare resizes the six per-bin arrays to
 * numLogBins and then resets them. reset sets levels to floorDb, sets reductions, envelopes and
 * scalars to 0, and clears initialised.
 */
#include "DetectorState.h"

#include <algorithm>

namespace
{
constexpr float floorDb = -96.0f;
}

void DetectorState::prepare()
{
    for (auto* values : { &focusAverageDb, &smoothedReductionDb, &previousDb,
                          &slowDb, &squealEnvelopeDb, &longTermReductionDb })
        values->resize ((size_t) numLogBins);

    // resize keeps existing elements, so this reset also clears values left from before.
    reset();
}

void DetectorState::reset()
{
    std::fill (focusAverageDb.begin(), focusAverageDb.end(), floorDb);
    std::fill (smoothedReductionDb.begin(), smoothedReductionDb.end(), 0.0f);
    std::fill (previousDb.begin(), previousDb.end(), floorDb);
    std::fill (slowDb.begin(), slowDb.end(), floorDb);
    std::fill (squealEnvelopeDb.begin(), squealEnvelopeDb.end(), 0.0f);
    std::fill (longTermReductionDb.begin(), longTermReductionDb.end(), 0.0f);
    fluxMean = 0.0f;
    transientEnvelope = 0.0f;
    warmup = 0.0f;
    initialised = false;
}

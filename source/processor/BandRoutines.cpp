#include "Parameters.h"
#include "PluginProcessor.h"

#include <cmath>

namespace
{
// A band counts as carrying sensitivity from this magnitude on (dB).
constexpr float minimumBandGain = 0.05f;

// Bands closer than this (in octaves) to an occupied position collide.
constexpr float minimumBandSpacing = 0.25f;

bool hasSensitivity (float gainDb)
{
    return std::abs (gainDb) >= minimumBandGain; // false for NaN
}

// A band's default frequency in octaves.
float defaultPosition (size_t band)
{
    return std::log2 (defaultBandFrequencies[band]);
}

void setWithGesture (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    parameter.endChangeGesture();
}
}

void QZSpectralProcessor::applyBandModesFromGains()
{
    for (size_t band = 0; band < 8; ++band)
    {
        auto* mode = parameterState.getParameter (ParamIDs::bandMode[band]);
        if (mode == nullptr)
            continue;

        const bool on = hasSensitivity (rawValues.bandGain[band]->load());
        setWithGesture (*mode, on ? 1.0f : 0.0f);
    }
}

// Moves bands that are switched in without sensitivity (and so shape nothing)
// off positions that other bands hold, onto a free default frequency, so that
// no two handles sit on top of each other.
void QZSpectralProcessor::resolveBandCollisions()
{
    std::array<float, 8> position {};
    std::array<bool, 8> off {}, settled {};
    std::array<float, 8> occupied {};
    size_t numOccupied = 0;

    const auto isFree = [&] (float x)
    {
        for (size_t k = 0; k < numOccupied; ++k)
            if (std::abs (occupied[k] - x) < minimumBandSpacing)
                return false;
        return true;
    };

    for (size_t band = 0; band < 8; ++band)
    {
        position[band] = std::log2 (std::max (rawValues.bandFreq[band]->load(), 1.0f));
        off[band] = juce::roundToInt (rawValues.bandMode[band]->load()) == 0;
        settled[band] = off[band] || hasSensitivity (rawValues.bandGain[band]->load());
        if (settled[band] && ! off[band])
            occupied[numOccupied++] = position[band];
    }

    for (size_t band = 0; band < 8; ++band)
    {
        if (settled[band])
            continue;

        if (isFree (position[band]))
        {
            occupied[numOccupied++] = position[band];
            continue;
        }

        const float ownDefault = defaultPosition (band);
        size_t target = band;

        if (! isFree (ownDefault))
        {
            // First the defaults of bands that hold a position, then any default.
            bool found = false;
            for (int pass = 0; pass < 2 && ! found; ++pass)
            {
                float best = 1.0e9f;
                for (size_t j = 0; j < 8; ++j)
                {
                    if (pass == 0 && (off[j] || ! settled[j]))
                        continue;
                    const float distance = std::abs (defaultPosition (j) - ownDefault);
                    if (isFree (defaultPosition (j)) && distance < best)
                    {
                        target = j;
                        best = distance;
                        found = true;
                    }
                }
            }
        }

        setWithGesture (*parameterState.getParameter (ParamIDs::bandFreq[band]), defaultBandFrequencies[target]);
        occupied[numOccupied++] = defaultPosition (target);
    }
}

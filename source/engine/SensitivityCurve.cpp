/*
 * Evaluates the sensitivity curve in dB as Gaussian bells in log frequency, a tilt about 1 kHz and
 * 24 dB-per-octave low and high cuts that drop out at their extreme settings. The ear weighting
 * interpolates the ISO 226:2003 table rows in log frequency, takes the 80-phon level needed at
 * each frequency, and measures it against the level needed at 1 kHz. Its two reference levels are
 * computed on first use and kept for later calls. Nothing else holds state.
 */
#include "SensitivityCurve.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// ISO 226:2003, the parameters of the equal-loudness relation at its 29
// one-third-octave frequencies: exponent of loudness perception, magnitude of
// the linear transfer function (dB) and threshold of hearing (dB).
constexpr int numIsoRows = 29;

constexpr std::array<float, numIsoRows> isoFrequencies {
    20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f, 160.0f,
    200.0f, 250.0f, 315.0f, 400.0f, 500.0f, 630.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f,
    2000.0f, 2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f
};

constexpr std::array<float, numIsoRows> isoAlpha {
    0.532f, 0.506f, 0.480f, 0.455f, 0.432f, 0.409f, 0.387f, 0.367f, 0.349f, 0.330f,
    0.315f, 0.301f, 0.288f, 0.276f, 0.267f, 0.259f, 0.253f, 0.250f, 0.246f, 0.244f,
    0.243f, 0.243f, 0.243f, 0.242f, 0.242f, 0.245f, 0.254f, 0.271f, 0.301f
};

constexpr std::array<float, numIsoRows> isoTransferDb {
    -31.6f, -27.2f, -23.0f, -19.1f, -15.9f, -13.0f, -10.3f, -8.1f, -6.2f, -4.5f,
    -3.1f, -2.0f, -1.1f, -0.4f, 0.0f, 0.3f, 0.5f, 0.0f, -2.7f, -4.1f,
    -1.0f, 1.7f, 2.5f, 1.2f, -2.1f, -7.1f, -11.2f, -10.7f, -3.1f
};

constexpr std::array<float, numIsoRows> isoThresholdDb {
    78.5f, 68.7f, 59.5f, 51.1f, 44.0f, 37.5f, 31.5f, 26.5f, 22.1f, 17.9f,
    14.4f, 11.4f, 8.6f, 6.2f, 4.4f, 3.0f, 2.2f, 2.4f, 3.5f, 1.7f,
    -1.3f, -4.2f, -6.0f, -5.4f, -1.5f, 6.0f, 12.6f, 13.9f, 12.3f
};

constexpr float lowcutOff = 20.5f;    // at or below: no low cut
constexpr float highcutOff = 21900.0f; // at or above: no high cut
constexpr float cutSlopeDbPerOctave = 24.0f;
constexpr float silentBandDb = 1.0e-4f;
constexpr float sameValue = 1.0e-6f;

constexpr float earWeightPhon = 80.0f;
constexpr float bassFloorDb = -3.0f;
constexpr float fadeStartHz = 3150.0f;
constexpr float fadeOctaves = 1.5f;
constexpr float trebleFallStartHz = 14000.0f;
constexpr float trebleFallDbPerOctave = 4.0f;

float bellDb (float frequency, float centre, float gainDb, float q) noexcept
{
    // q = 1 gives sigma = 0.6 octaves, so 0.6 octaves from the centre the bell is at exp(-0.5),
    // about 61 % of its gain; q is floored at 0.05, which caps sigma at 12 octaves.
    const float sigma = 0.6f / std::max (0.05f, q);
    const float octaves = std::log2 (frequency / centre);
    return gainDb * std::exp (-0.5f * octaves * octaves / (sigma * sigma));
}

bool valuesDiffer (float a, float b) noexcept
{
    // A negated less-than, so that a NaN in either value compares as different.
    return ! (std::abs (a - b) < sameValue);
}

struct EarWeightConstants
{
    float referenceSpl; // the 80-phon level at 1 kHz
    float weightAt3150; // where the fade above 3150 Hz starts
};

const EarWeightConstants& earWeightConstants()
{
    // A function-local static: initialised once, safely from any thread.
    static const EarWeightConstants constants = []
    {
        const float reference = equalLoudnessSpl (earWeightPhon, 1000.0f);
        return EarWeightConstants { reference, reference - equalLoudnessSpl (earWeightPhon, fadeStartHz) };
    }();
    return constants;
}
}

float evaluateCurveDb (float frequency, const CurveParams& curve) noexcept
{
    float bells = 0.0f;
    for (size_t i = 0; i < curve.bandGain.size(); ++i)
        if (std::abs (curve.bandGain[i]) >= silentBandDb)
            bells += bellDb (frequency, curve.bandFreq[i], curve.bandGain[i], curve.bandQ[i]);

    // The tilt is in dB per octave about 1 kHz: tilt 3 gives +6 dB at 4 kHz and -6 dB at 250 Hz.
    float value = std::log2 (frequency / 1000.0f) * curve.tilt + bells;

    // Below an active low cut the curve falls 24 dB per octave, so a 100 Hz low cut takes 24 dB
    // off at 50 Hz; the high cut mirrors this above its corner.
    if (curve.lowcut > lowcutOff && curve.lowcut > frequency)
        value -= cutSlopeDbPerOctave * std::log2 (curve.lowcut / frequency);

    if (curve.highcut < highcutOff && curve.highcut < frequency)
        value -= cutSlopeDbPerOctave * std::log2 (frequency / curve.highcut);

    return value;
}

bool curveParamsDiffer (const CurveParams& a, const CurveParams& b) noexcept
{
    if (valuesDiffer (a.lowcut, b.lowcut) || valuesDiffer (a.highcut, b.highcut)
        || valuesDiffer (a.tilt, b.tilt) || valuesDiffer (a.earWeight, b.earWeight))
        return true;

    for (size_t i = 0; i < a.bandFreq.size(); ++i)
        if (valuesDiffer (a.bandFreq[i], b.bandFreq[i]) || valuesDiffer (a.bandGain[i], b.bandGain[i])
            || valuesDiffer (a.bandQ[i], b.bandQ[i]))
            return true;

    return false;
}

float equalLoudnessSpl (float phon, float frequency) noexcept
{
    const float f = std::clamp (frequency, isoFrequencies.front(), isoFrequencies.back());

    size_t i = 0;
    // Finds the segment that holds f, capped at the last one; f = 1000 stops at i = 16 with h = 1,
    // so the 1000 Hz row is used exactly.
    while (i < numIsoRows - 2 && f > isoFrequencies[i + 1])
        ++i;

    const float h = std::clamp ((std::log (f) - std::log (isoFrequencies[i]))
                                    / (std::log (isoFrequencies[i + 1]) - std::log (isoFrequencies[i])),
                                0.0f, 1.0f);
    const auto lerp = [i, h] (const std::array<float, numIsoRows>& row)
    {
        return (double) (row[i] + h * (row[i + 1] - row[i]));
    };

    const double alpha = lerp (isoAlpha);
    const double transferDb = lerp (isoTransferDb);
    const double thresholdDb = lerp (isoThresholdDb);

    const double af = 4.47e-3 * (std::pow (10.0, 0.025 * (double) phon) - 1.15)
                      + std::pow (0.4 * std::pow (10.0, (thresholdDb + transferDb) / 10.0 - 9.0), alpha);

    return (float) ((10.0 / alpha) * std::log10 (af) - transferDb + 94.0);
}

float perceptualWeightDb (float frequency)
{
    const auto& constants = earWeightConstants();
    float weight;

    if (frequency <= fadeStartHz)
    {
        // Positive where the 80-phon contour needs less level than at 1 kHz, that is where the ear
        // is more sensitive.
        weight = constants.referenceSpl - equalLoudnessSpl (earWeightPhon, frequency);
        // Only below 1 kHz is the weight floored; between 1 kHz and 3150 Hz the contour's own
        // value stands.
        if (frequency < 1000.0f)
            weight = std::max (weight, bassFloorDb);
    }
    else
    {
        // The 3150 Hz weight fades linearly in log frequency to 0 over 1.5 octaves and reaches 0
        // near 8.9 kHz; fade is 0 at 3150 Hz, so the two branches meet there.
        const float fade = std::clamp (std::log2 (frequency / fadeStartHz) / fadeOctaves, 0.0f, 1.0f);
        weight = (1.0f - fade) * constants.weightAt3150;
        // A further 4 dB per octave comes off above 14 kHz, about 2.06 dB at 20 kHz.
        if (frequency > trebleFallStartHz)
            weight -= trebleFallDbPerOctave * std::log2 (frequency / trebleFallStartHz);
    }

    return std::clamp (weight, -18.0f, 8.0f);
}

float sensitivityAtDb (float frequency, const CurveParams& curve, float earWeightDbAtFrequency) noexcept
{
    return evaluateCurveDb (frequency, curve) + curve.earWeight * 1.5f * earWeightDbAtFrequency;
}

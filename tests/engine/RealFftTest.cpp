/*
 * Compares RealFft with juce::dsp::FFT on random signals at orders 4, 8, 10 and 13, in both
 * forward modes, then checks RealFft's own forward-then-inverse round trip.
 */
#include "RealFft.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

// The engine's transform keeps juce::dsp::FFT's real-only contract.
TEST (RealFft, MatchesJuceRealOnlyTransforms)
{
    for (int order : { 4, 8, 10, 13 })
    {
        RealFft fft (order);
        juce::dsp::FFT reference (order);
        const auto size = (size_t) fft.getSize();
        ASSERT_EQ (fft.getSize(), reference.getSize());

        juce::Random random (order);
        std::vector<float> signal (2 * size, 0.0f);
        for (size_t i = 0; i < size; ++i)
            signal[i] = 2.0f * random.nextFloat() - 1.0f;

        for (bool ignoreNegativeFreqs : { true, false })
        {
            auto ours = signal, theirs = signal;
            fft.performRealOnlyForwardTransform (ours.data(), ignoreNegativeFreqs);
            reference.performRealOnlyForwardTransform (theirs.data(), ignoreNegativeFreqs);
            // With negative frequencies ignored, only bins 0 to size / 2 are compared, size + 2
            // interleaved floats; otherwise all 2 · size floats are.
            const size_t compared = ignoreNegativeFreqs ? size + 2 : 2 * size;
            for (size_t i = 0; i < compared; ++i)
                ASSERT_NEAR (ours[i], theirs[i], 1.0e-4f * (float) size) << "order " << order << ", float " << i;
        }

        // The round trip must give back the input without any division here, so the inverse has to
        // carry the 1 / size scaling itself.
        auto roundTrip = signal;
        fft.performRealOnlyForwardTransform (roundTrip.data(), true);
        fft.performRealOnlyInverseTransform (roundTrip.data());
        for (size_t i = 0; i < size; ++i)
            ASSERT_NEAR (roundTrip[i], signal[i], 1.0e-5f) << "order " << order << ", sample " << i;
    }
}

/*
 * Passes up to two channels through a Hann-windowed STFT with hop size/4 and changes nothing in
 * the spectrum. Each incoming sample goes into a circular input ring, and the sample returned is
 * read and cleared from the same position of an output accumulator, so the output lags the input
 * by one frame of size samples. Every hop, the ring is unrolled oldest-first into the transform's
 * frame, transformed forward and back, and overlap-added into the accumulator at the same
 * rotation.
 */
#include "StftFloor.h"

#include <algorithm>
#include <cmath>
#include <utility>

// The transform order is log2 of the size, rounded, so 1024 gives order 10; the size is taken to
// be a power of two.
StftFloor::StftFloor (int fftSize)
    : size (fftSize), hopSize (fftSize / 4),
      fft (std::make_unique<RealFft> ((int) std::lround (std::log2 (fftSize)))),
      window ((size_t) fftSize), synthesisWindow ((size_t) fftSize)
{
    // The overlap-add scale and the inverse's 1 / N go into the synthesis
    // window, as in the engine.
    for (int i = 0; i < size; ++i)
    {
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (6.283185307179586 * i / size));
        // A periodic Hann window applied twice, with hop N/4, overlaps to a constant sum of 1.5,
        // so 2/3 brings the overlap-add back to unity gain.
        synthesisWindow[(size_t) i] = window[(size_t) i] * (2.0f / 3.0f) / (float) size;
    }

    for (size_t c = 0; c < 2; ++c)
    {
        inputRing[c].assign ((size_t) size, 0.0f);
        outputAccum[c].assign ((size_t) size, 0.0f);
    }
}

void StftFloor::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Channels beyond the second are left untouched; with one channel, the second ring is never
    // used.
    const auto n = (size_t) std::min (numChannels, 2);
    for (int i = 0; i < numSamples; ++i)
    {
        for (size_t c = 0; c < n; ++c)
        {
            inputRing[c][(size_t) writePos] = channels[c][i];
            channels[c][i] = std::exchange (outputAccum[c][(size_t) writePos], 0.0f);
        }

        if (++writePos == size)
            writePos = 0;
        // The hop counter and write position persist across calls, so hop boundaries do not depend
        // on the block size.
        if (++hopCounter == hopSize)
        {
            hopCounter = 0;
            hop ((int) n);
        }
    }
}

// Windowed straight into the transform's input, transformed there and back,
// overlap-added from where the inverse leaves the frame.
void StftFloor::hop (int numChannels) noexcept
{
    // The oldest sample sits at writePos. For example, with size 8 and writePos 6, tail is 2:
    // frame[0..1] come from ring[6..7] and frame[2..7] from ring[0..5].
    const int tail = size - writePos;
    float* frame = fft->samples();
    for (size_t c = 0; c < (size_t) numChannels; ++c)
    {
        const float* ring = inputRing[c].data();
        for (int k = 0; k < tail; ++k)
            frame[k] = ring[writePos + k] * window[(size_t) k];
        for (int k = tail; k < size; ++k)
            frame[k] = ring[k - tail] * window[(size_t) k];

        fft->forward (fft->bins());
        fft->inverse();

        float* accum = outputAccum[c].data();
        for (int k = 0; k < tail; ++k)
            accum[writePos + k] += frame[k] * synthesisWindow[(size_t) k];
        for (int k = tail; k < size; ++k)
            accum[k - tail] += frame[k] * synthesisWindow[(size_t) k];
    }
}

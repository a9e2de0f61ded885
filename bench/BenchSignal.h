#pragma once

#include <algorithm>
#include <vector>

// Stereo pink noise with a narrow resonance gliding up and down between 400 Hz
// and 4 kHz every few seconds: something for the detector to find and follow.
struct StereoSignal
{
    std::vector<float> left, right;
};

StereoSignal pinkNoiseWithMovingResonance (double sampleRate, int numSamples);

// Runs a process function over a stereo signal in blocks, copying each block
// in first as a host would hand it over.
class BlockFeeder
{
public:
    BlockFeeder (const StereoSignal& source, int blockSize);

    template <typename Process>
    void feed (int numSamples, Process&& process)
    {
        for (int done = 0; done < numSamples;)
        {
            const int length = std::min (blockSize, numSamples - done);
            float* channels[2] = { nextBlock (length, 0), nextBlock (length, 1) };
            process (channels, length);
            advance (length);
            done += length;
        }
    }

private:
    float* nextBlock (int length, int channel);
    void advance (int length);

    const StereoSignal& source;
    int blockSize;
    int position = 0;
    std::vector<float> block[2];
};

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

struct AudioFileData
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

// Reads a whole WAV or AIFF file; throws HostError when it cannot.
AudioFileData readAudioFile (const juce::File& file);

// Writes 32-bit float WAV so that rendered samples reach the file unchanged.
void writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate);

struct Levels
{
    double peak = 0.0;
    double rms = 0.0;
    int nonFiniteSamples = 0;
};

Levels measureLevels (const juce::AudioBuffer<float>& samples);

// Levels as a JSON object: linear peak and RMS, both in dBFS, the non-finite count.
juce::var levelsToJson (const Levels& levels);

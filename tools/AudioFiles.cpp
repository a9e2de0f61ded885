/*
 * Reads WAV or AIFF files into a float buffer through JUCE's basic formats, and writes buffers
 * back as 32-bit WAV. It also measures peak and RMS for the JSON reports. Every failure throws
 * HostError naming the file's full path.
 */
#include "AudioFiles.h"

#include "HostError.h"

#include <cmath>

AudioFileData readAudioFile (const juce::File& file)
{
    if (! file.existsAsFile())
        throw HostError ("audio file not found: " + file.getFullPathName().toStdString());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // Rejects an unknown format, a file with no channels, and a sample rate that is not positive.
    if (reader == nullptr || reader->numChannels < 1 || reader->sampleRate <= 0.0)
        throw HostError ("not a readable WAV or AIFF file: " + file.getFullPathName().toStdString());

    // AudioBuffer sizes are int, so a longer file would be truncated by the casts below.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        throw HostError ("audio file too long: " + file.getFullPathName().toStdString());

    AudioFileData data;
    data.sampleRate = reader->sampleRate;
    data.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    // The two true arguments ask for both the left and right channels of the source.
    if (! reader->read (&data.samples, 0, (int) reader->lengthInSamples, 0, true, true))
        throw HostError ("could not read the samples of " + file.getFullPathName().toStdString());

    return data;
}

void writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    // Deleted first because JUCE's file output stream appends to an existing file.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        throw HostError ("cannot write " + file.getFullPathName().toStdString());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          (unsigned int) samples.getNumChannels(),
                                                                          32, {}, 0));
    if (writer == nullptr)
        throw HostError ("cannot write WAV at this rate and channel count: " + file.getFullPathName().toStdString());

    stream.release(); // the writer owns the stream now

    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        throw HostError ("could not write the samples of " + file.getFullPathName().toStdString());
}

Levels measureLevels (const juce::AudioBuffer<float>& samples)
{
    Levels levels;
    double sumOfSquares = 0.0;
    std::int64_t count = 0;

    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
    {
        const auto* data = samples.getReadPointer (channel);

        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            const double x = data[i];

            // Non-finite samples are only counted, so that a single NaN cannot turn the peak and
            // RMS into NaN.
            if (! std::isfinite (x))
            {
                ++levels.nonFiniteSamples;
                continue;
            }

            levels.peak = std::max (levels.peak, std::abs (x));
            sumOfSquares += x * x;
            ++count;
        }
    }

    // RMS is taken over the finite samples of all channels together. Samples 1, -1 and NaN give
    // count 2, rms 1 and one non-finite sample; an empty buffer gives 0.
    levels.rms = count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0;
    return levels;
}

juce::var levelsToJson (const Levels& levels)
{
    // Silence reads -200 dBFS rather than minus infinity, which JSON cannot hold.
    const auto toDb = [] (double gain) { return juce::Decibels::gainToDecibels (gain, -200.0); };

    // The var takes the reference-counted object, so it is not deleted here.
    auto* object = new juce::DynamicObject();
    object->setProperty ("peak", levels.peak);
    object->setProperty ("rms", levels.rms);
    object->setProperty ("peakDb", toDb (levels.peak));
    object->setProperty ("rmsDb", toDb (levels.rms));
    object->setProperty ("nonFiniteSamples", levels.nonFiniteSamples);
    return juce::var (object);
}

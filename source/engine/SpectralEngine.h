#pragma once

#include "DetectorState.h"
#include "DisplaySnapshot.h"
#include "EngineParams.h"
#include "EngineSizes.h"
#include "RealFft.h"
#include "ResonanceDetector.h"
#include "SimdDispatch.h"
#include "WindowFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The resonance suppressor: a plain record of everything it needs, sized only by
// prepare. prepare runs on the message thread, process on the audio thread; the
// owner makes sure the two never overlap.
class SpectralEngine
{
public:
    SpectralEngine() = default;

    // Sizes and rebuilds everything for the rate and quality, then resets (EngineFrame.cpp).
    void prepare (double sampleRate, int quality);

    // Drops the running signal state: rings, sums, delays, detector memory (EngineFrame.cpp).
    void reset();

    void process (float* const* channels, int numChannels,
                  float* const* sidechainChannels, int numSidechainChannels,
                  int numSamples, const EngineParams& params);

    // Stored atomically: hosts may activate off the message thread.
    int getLatencySamples() const noexcept { return latencySamples.load(); }
    double getSampleRate() const noexcept { return sampleRate.load(); }

    // The editor's side of the snapshot protocol; true when a snapshot was copied.
    bool copyDisplaySnapshot (DisplaySnapshot& destination);

    // Block start: rebuilds sensitivityDb when the curve moved, attackCoef and
    // releaseCoef when a time moved (EngineFrame.cpp).
    void updateCurves (const EngineParams& params);

    // What a block's per-sample work needs besides the engine: its channels (at
    // most two), the sidechain (no channels when it is off), the modes, and the
    // largest input and output magnitudes so far.
    struct SampleFeed
    {
        float* const* channels;
        int numChannels;
        float* const* sidechainChannels;
        int numSidechainChannels;
        bool midSide;
        bool delta;
        float inputMaximum = 0.0f;
        float outputMaximum = 0.0f;
    };

    // Samples [start, start + length) of a block, none of which ends a hop of
    // either transform except the last: feeds the rings, delays the dry signal,
    // takes the wet one and mixes. The caller advances the positions.
    void feedSamples (SampleFeed& feed, int start, int length) noexcept;

    // One main hop: analyse, detect, publish, then synthesise or map to the short path.
    void processHop (const EngineParams& params, int numChannels, bool sidechainActive);

    // Analysis and detection of one hop; returns the number of detection channels (1 or 2).
    int analyseHop (const EngineParams& params, int numChannels, bool sidechainActive);

    // The windowed transform of a ring (oldest sample first) into spectrum, and its power per FFT bin.
    void computePowerSpectrum (const float* ring, float* spectrum, float* powerOut) noexcept;

    // The main spectrum and the detection spectra on the log axis, from the power spectra.
    void computeLogSpectra (int numChannels, int detectionChannels, bool sidechainActive) noexcept;

    // The spectrum detection channel row listens to, once computeLogSpectra has run.
    const float* detectedSpectrum (int row, int detectionChannels, bool sidechainActive) const noexcept;

    // FFT-bin power to the log axis: pooled or interpolated power (plus 1e-20, so
    // that silence reads -200 dB) into pooledOut, and that in dB into dbOut.
    void powerToLogSpectrum (const float* powerIn, float* pooledOut, float* dbOut) const noexcept;

    // Synthesis: per detection channel the FFT bins' gains, then per channel the
    // shaped spectrum into the transform, the inverse transform, and the overlap-add.
    void synthesiseHop (int numChannels, int detectionChannels) noexcept;
    void computeBinGains (int detectionChannels) noexcept;
    void shapeSpectrum (int channel, int detectionChannels) noexcept;
    void overlapAddFrame (int channel) noexcept;

    void publishDisplaySnapshot (int detectionChannels);

    // Ultra-low-latency path (FastPath.cpp).
    void mapReductionToFastBins (int detectionChannels) noexcept;
    void fastPathHop (int numChannels) noexcept;

    // One hop of one detection channel: spectrum on the log axis in dB in,
    // reduction in dB (0 or more) out, all numLogBins values (ResonanceDetector.cpp).
    void detect (DetectorState& state, const float* spectrumDb, float* reductionDb, const EngineParams& params);

    // The nearest log bin of a frequency, clamped to the axis.
    int frequencyToLogBin (float hz) const noexcept;

    //==============================================================================
    // Scalars.
    int quality = 2;
    SimdPath simdPath = SimdPath::baseline; // the CPU's widest, chosen by prepare; tests may force baseline
    int fftSize = 0; // 0 until prepared
    int hopSize = 0;
    int numBins = 0;
    int writePos = 0;
    int hopCounter = 0;
    float hopSeconds = 0.02f;
    float powerScale = 1.0f; // 16 / N^2: a full-scale sine centred on a bin reads 0 dB
    float olaGain = 1.0f;
    float fMin = 20.0f;
    float fMax = 20000.0f;
    float octavesPerLogBin = 0.005f;

    // Main transform. Per-channel arrays are indexed by channel 0, 1.
    std::unique_ptr<RealFft> fft;
    std::vector<float> window; // periodic Hann, N
    std::array<std::vector<float>, 2> inputRing;   // N
    std::array<std::vector<float>, 2> outputAccum; // N
    std::array<std::vector<float>, 2> dryDelay;    // latency
    std::vector<float> synthesisWindow; // N; window × olaGain / N: the inverse's 1 / N folded in
    std::array<std::vector<float>, 2> fftBuffer;   // 2N; the analysed spectrum, N / 2 + 1 bins
    std::array<std::vector<float>, 2> power;       // numBins
    std::vector<float> sidechainRing;      // N
    std::vector<float> sidechainFftBuffer; // 2N
    std::vector<float> sidechainPower;     // numBins
    std::vector<float> linkedPower;        // numBins
    std::array<std::vector<float>, 2> binGains; // numBins; one row per detection channel
    std::vector<float> mainPooledPower; // numLogBins; the main spectrum before its logarithm
    std::vector<float> pooledPower;     // numLogBins; the same for a detection spectrum

    // Log axis and the maps between it and the FFT bins.
    std::vector<int> firstFftBin;   // numLogBins; pooled range of FFT bins
    std::vector<int> lastFftBin;    // numLogBins; -1 selects interpolation
    std::vector<int> interpFftBin;  // numLogBins
    std::vector<float> interpFrac;  // numLogBins
    std::vector<float> logBinHz;    // numLogBins
    std::vector<float> earWeightDb; // numLogBins
    std::vector<int> binLogIndex;   // numBins; 0..numLogBins - 2
    std::vector<float> twoBinWidth; // numLogBins; two FFT bins in log bins
    std::vector<int> backgroundHalfWidth; // numLogBins; written by detect
    std::vector<int> spreadHalfWidth;     // numLogBins; written by detect
    float halfWidthsFactor = -1.0f;       // what the two were last written for
    int halfWidthsBackgroundMin = -1;
    int backgroundUniformFrom = 0;        // where each stays the same to the top
    int spreadUniformFrom = 0;
    std::vector<float> binLogFrac;  // numBins
    int midBandStart = 0; // log bin of 150 Hz
    int midBandEnd = 1;   // log bin of min (fMax, 15 kHz), exclusive

    // Curve and time constants.
    std::vector<float> sensitivityDb; // numLogBins
    std::vector<float> attackCoef;    // numLogBins; per-hop one-pole coefficients
    std::vector<float> releaseCoef;   // numLogBins
    std::vector<float> timeScale;     // numLogBins; slower towards low frequencies
    CurveParams appliedCurve;
    float lastAttackMs = -1.0f;
    float lastReleaseMs = -1.0f;
    bool curveDirty = true;

    // Ultra-low-latency path: a short transform whose gains follow the main reductions.
    bool fastPath = false;
    int fastSize = 0;
    int fastHop = 0;
    int fastBins = 0;
    int fastWritePos = 0;
    int fastHopCounter = 0;
    int detectionChannels = 1; // of the last main hop
    std::unique_ptr<RealFft> fastFft;
    std::vector<float> fastWindow;                     // fastSize
    std::vector<float> fastSynthesisWindow;            // fastSize; fastWindow × olaGain / fastSize
    std::array<std::vector<float>, 2> fastInputRing;   // fastSize
    std::array<std::vector<float>, 2> fastOutputAccum; // fastSize
    std::array<std::vector<float>, 2> fastGain;        // fastBins; one row per detection channel
    std::vector<int> fastFirstLogBin; // fastBins
    std::vector<int> fastLastLogBin;  // fastBins
    std::vector<float> logPointGains; // numLogBins; a reduction row as linear gains

    std::vector<float> presenceWeight; // numLogBins; where the squeal detector listens

    // Detection.
    std::array<DetectorState, 2> detectors;
    std::array<std::vector<float>, 2> detectionSpectrumDb; // numLogBins
    std::array<std::vector<float>, 2> channelReductionDb;  // numLogBins
    std::vector<float> mainSpectrumDb;      // numLogBins
    std::vector<float> combinedReductionDb; // numLogBins
    DetectorConstants detectorConstants;
    std::array<std::vector<float>, 7> detectorWork;   // numLogBins each
    std::array<std::vector<double>, 2> prefixSums;    // numLogBins + 1 each; the terms, then their sums
    std::vector<double> backgroundWeights;            // numLogBins; 1 / the mask's sum over each window
    std::vector<double> backgroundLengthWeights;      // numLogBins; the same for a mask that keeps every bin
    WindowTable backgroundWindows;                    // of backgroundHalfWidth
    WindowTable spreadWindows;                        // of spreadHalfWidth
    std::vector<int> envelopePoints;                  // numLogBins
    std::vector<Peak> peakList;                       // capacity numLogBins

    // Parameter ramps.
    juce::LinearSmoothedValue<float> mixRamp;
    juce::LinearSmoothedValue<float> outputGainRamp;
    juce::LinearSmoothedValue<float> bypassRamp;
    bool snapSmoothers = true; // the next block starts the ramps at their targets

    // Publication.
    juce::SpinLock displayLock;
    DisplaySnapshot snapshot;
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

private:
    // The short transform, window, rings, gains and log-bin ranges (EngineFrame.cpp).
    void prepareFastPath (double rate);

    // The detector's steps, in the order detect runs them (ResonanceDetector.cpp).
    bool focusSpectrum (DetectorState& state, const float* spectrumDb, float focus, float* levelsDb,
                        float* focusedDb) const noexcept;
    void peakEnvelope (const float* focusedDb, int halfWidth, float* envelopeDb, float* windowMaxDb, float* scratch) noexcept;
    void updateWindowHalfWidths (int backgroundMin, float protect) noexcept;
    bool valleyMask (const float* envelopeDb, float* mask, float* localMaxDb, float* scratch) noexcept;
    void robustBackground (const float* envelopeDb, const float* mask, bool wholeMask, float* backgroundDb) noexcept;
    void prominenceAndSpread (const float* envelopeDb, const float* backgroundDb,
                              float* prominenceDb, float* spreadDb2) noexcept;
    void reductionTargets (const float* focusedDb, const float* mask, const float* prominenceDb,
                           const float* spreadDb2, bool silent, const DetectorSettings& settings,
                           float* targetDb) const noexcept;
    void addHarmonics (const float* prominenceDb, int envelopeHalfWidth, const DetectorSettings& settings,
                       float* targetDb, float* widenedDb, float* smoothedDb) noexcept;
    float transientsAndRises (DetectorState& state, const float* levelsDb, float transient, float* riseDb,
                              float& rising) const noexcept;
    void squealMap (const float* focusedDb, const float* riseDb, float rising, float squeal,
                    float* localDb, float* squealDb, float* widenedDb) noexcept;
    void shapeInTime (DetectorState& state, const float* localMaxDb, const float* squealDb, float protect, float relax,
                      float* reductionDb) const noexcept;

    std::atomic<int> latencySamples { 0 };
    std::atomic<double> sampleRate { 48000.0 };
};

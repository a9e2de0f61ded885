#pragma once

// How the sample rate and the quality choose the transform sizes and the latency.
// Qualities: 0 "Low latency", 1 "Standard", 2 "High", 3 "Ultra", 4 "Ultra low latency".

constexpr int numQualities = 5;
constexpr int ultraLowLatencyQuality = 4;

// 1 up to 72 kHz, 2 up to 144 kHz, 4 up to 288 kHz, 8 above.
int sampleRateFactor (double sampleRate);

// The analysis transform size N; the hop is N / 4.
int fftSizeFor (double sampleRate, int quality);

// The dry delay, the latency and, for "Ultra low latency", the short transform size.
int latencyLengthFor (double sampleRate, int quality);

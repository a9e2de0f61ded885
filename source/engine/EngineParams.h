#pragma once

#include <array>
#include <cstdint>

// The sensitivity curve's settings, as the processor builds them for the
// engine and the spectrum display builds them for its drawing.
struct CurveParams
{
    float lowcut = 20.0f;     // Hz
    float highcut = 22000.0f; // Hz
    float tilt = 0.0f;        // dB per octave
    float earWeight = 0.5f;   // 0..1
    std::array<float, 8> bandFreq { 60.0f, 150.0f, 300.0f, 600.0f, 1200.0f, 2500.0f, 5000.0f, 10000.0f };
    std::array<float, 8> bandGain {}; // dB; 0 unless the band is "On"
    std::array<float, 8> bandQ { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
};

// One audio block's settings: percent values as 0..1, times in ms, levels in dB.
struct EngineParams
{
    float depth = 0.5f;
    float sharpness = 0.5f;
    float selectivity = 0.5f;
    float range = 12.0f;
    float focus = 0.0f;
    float density = 0.0f;
    float transient = 0.35f;
    float attack = 6.0f;
    float release = 110.0f;
    float mix = 1.0f;
    float output = 0.0f;
    int32_t stereo = 0; // 0 Linked, 1 Unlinked, 2 Mid/Side
    bool sidechain = false;
    bool delta = false;
    bool bypass = false;
    float squeal = 0.0f;
    float protect = 0.0f;
    CurveParams curve;
};

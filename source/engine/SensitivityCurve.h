#pragma once

#include "EngineParams.h"

// The sensitivity curve and the ear weighting. Pure functions, callable from any
// thread; the engine and the spectrum display share them so that the drawn
// curve is the applied one.

// The bells, the tilt and the two cuts at a frequency, in dB; ignores earWeight.
float evaluateCurveDb (float frequency, const CurveParams& curve) noexcept;

// True when any of the 28 values differs by 1e-6 or more (a NaN always differs).
bool curveParamsDiffer (const CurveParams& a, const CurveParams& b) noexcept;

// How much more sensitive the ear is at a frequency than at 1 kHz, in dB, after
// the 80-phon contour, floored at -3 dB in the bass and faded out above 3150 Hz.
float perceptualWeightDb (float frequency);

// Sound pressure level in dB of a loudness level in phon at a frequency, by the
// equal-loudness relation of ISO 226:2003 (frequency clamped to 20..12500 Hz).
float equalLoudnessSpl (float phon, float frequency) noexcept;

// The sensitivity at a frequency: the curve plus 1.5 times the ear-weight amount
// times the ear weight there (taken from a table, since perceptualWeightDb is slow).
float sensitivityAtDb (float frequency, const CurveParams& curve, float earWeightDbAtFrequency) noexcept;

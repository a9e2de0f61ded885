/*
 * Turns the engine's display snapshots into per-pixel-column values and eases them over time for
 * drawing, tracks the floating peak labels and the status line, lays out the plot, maps between
 * frequency, level, sensitivity and pixels, and reads and writes parameters. A 16 ms timer calls
 * updateFromSnapshot, which copies the latest snapshot, recomputes column targets when it is new
 * or lets them fall once it is stale, then moves the shown values toward those targets. resized
 * sizes every column vector to the plot width and fills columnHz; until it has run the column
 * vectors are empty and updates return early. Columns span 20 Hz to 20 kHz on a logarithmic scale.
 */
#include "SpectrumDisplay.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "SensitivityCurve.h"

#include <algorithm>
#include <cmath>

namespace qz
{

namespace
{
// The lowest level used: columns beyond the analysed range, and targets that have fallen, rest
// here.
constexpr float floorDb = -90.0f;
// If no new snapshot has arrived for this long, targets start to fall instead of freezing.
constexpr float staleAfterSeconds = 0.25f;
// A label with no matching peak for longer than this starts fading out.
constexpr float labelUnmatchedSeconds = 1.2f;

// The fraction of the remaining gap a one-pole follower covers in dt; with dt 0.016 s and a 0.02 s
// time constant it is 1 − e^-0.8 ≈ 0.55.
float smoothingFactor (float dt, float timeConstant)
{
    return 1.0f - std::exp (-dt / timeConstant);
}

// Reductions are shown to the nearest half decibel.
float roundToHalfDb (float db)
{
    // For example, 3.26 dB gives round(6.52) = 7, which is 3.5 dB.
    return std::round (db * 2.0f) * 0.5f;
}
}

juce::String noteName (float hz)
{
    // The MIDI note number, with A at 440 Hz as note 69.
    const double note = 12.0 * std::log2 ((double) hz / 440.0) + 69.0;
    // Written as a negated range test so that NaN, from zero or negative input, also returns an
    // empty string.
    if (! (note > -1.0 && note < 136.0))
        return {};

    const int m = juce::roundToInt (note);
    if (m < 0 || m > 135)
        return {};

    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The octave is m / 12 − 1: 440 Hz gives note 69, which is "A" plus 69 / 12 − 1 = 4, so "A4".
    return juce::String (names[m % 12]) + juce::String (m / 12 - 1);
}

SpectrumDisplay::SpectrumDisplay (QZSpectralProcessor& processorToUse)
    : processor (processorToUse)
{
    // Gives the upper analysed frequency a value before any snapshot has been copied in.
    snapshot.fMax = 20000.0f;

    setWantsKeyboardFocus (true);
    // drawFrame fills every pixel, which is what lets the component be marked opaque.
    setOpaque (true);

    // The eight bands' parameter pointers are looked up by ID once here, so painting and hit
    // testing do not search by string.
    for (size_t i = 0; i < 8; ++i)
    {
        bandFreqParams[i] = findParameter (ParamIDs::bandFreq[i]);
        bandGainParams[i] = findParameter (ParamIDs::bandGain[i]);
        bandQParams[i] = findParameter (ParamIDs::bandQ[i]);
        bandModeParams[i] = findParameter (ParamIDs::bandMode[i]);
    }
    lowCutParam = findParameter (ParamIDs::lowcut);
    highCutParam = findParameter (ParamIDs::highcut);
    tiltParam = findParameter (ParamIDs::tilt);
    earWeightParam = findParameter (ParamIDs::perceptual);

    // 16 ms is about 60 updates per second.
    startTimer (16);
}

SpectrumDisplay::~SpectrumDisplay()
{
    // Stops callbacks before the members they read are destroyed.
    stopTimer();
}

juce::RangedAudioParameter* SpectrumDisplay::findParameter (const juce::String& parameterID) const
{
    return processor.parameterState.getParameter (parameterID);
}

//==============================================================================
void SpectrumDisplay::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // Milliseconds become seconds; the first frame has no previous time and assumes 1/60 s.
    const double dt = lastFrameMs > 0.0 ? (now - lastFrameMs) * 0.001 : 1.0 / 60.0;
    lastFrameMs = now;
    updateFromSnapshot ((float) dt);
    repaint();
}

void SpectrumDisplay::updateFromSnapshot (float dt)
{
    // dt is clamped to between 1 and 100 ms so a stall does not make the smoothing jump or the
    // holds and labels decay in one step.
    dt = dt < 0.001f ? 0.001f : std::min (dt, 0.1f);
    messageTime = std::max (messageTime - dt, 0.0f);

    // hasData latches true once any new snapshot has arrived.
    const bool isNew = processor.engine.copyDisplaySnapshot (snapshot);
    hasData = hasData || isNew;

    const size_t n = shownInputDb.size();
    // No columns until resized has run.
    if (n == 0)
        return;

    if (isNew)
    {
        staleTime = 0.0f;
        computeColumnTargets();
    }
    else
    {
        staleTime += dt;
        if (staleTime > staleAfterSeconds)
            letTargetsFall (dt);
    }

    // Levels rise with a 20 ms time constant and fall with 300 ms; reductions rise with 50 ms and
    // fall with 400 ms, so peaks appear quickly and fade slowly.
    const float levelRise = smoothingFactor (dt, 0.02f), levelFall = smoothingFactor (dt, 0.3f);
    const float reductionRise = smoothingFactor (dt, 0.05f), reductionFall = smoothingFactor (dt, 0.4f);
    const auto follow = [] (float& shown, float target, float rise, float fall)
    {
        // Moves shown toward target by the rise fraction when the target is higher, and by the
        // fall fraction otherwise.
        shown += (target - shown) * (target > shown ? rise : fall);
    };
    float maxShown = 0.0f;

    for (size_t j = 0; j < n; ++j)
    {
        follow (shownInputDb[j], targetInputDb[j], levelRise, levelFall);
        follow (shownOutputDb[j], targetOutputDb[j], levelRise, levelFall);
        follow (shownReductionDb[j], targetReductionDb[j], reductionRise, reductionFall);
        // The hold falls at 6 dB/s but never below the live value: with a hold of 10, a shown
        // value of 4 and dt of 0.1 s, it becomes 9.4.
        reductionHoldDb[j] = std::max (reductionHoldDb[j] - 6.0f * dt, shownReductionDb[j]);
        maxShown = std::max (maxShown, shownReductionDb[j]);
    }

    // The peak reduction follows upward with a 50 ms constant and decays with e^(−2·dt), which is
    // a 0.5 s constant.
    smoothedMaxReduction += (maxShown - smoothedMaxReduction)
                            * (maxShown > smoothedMaxReduction ? smoothingFactor (dt, 0.05f)
                                                               : 1.0f - std::exp (-2.0f * dt));

    if (isNew)
        smoothedReducingCount += ((float) snapshot.reducingBins - smoothedReducingCount) * 0.25f;
    else if (staleTime > staleAfterSeconds)
        smoothedReducingCount *= std::exp (-2.0f * dt);

    // Labels move every frame, but their text is rebuilt only every 0.25 s so the numbers stay
    // readable.
    labelTimer += dt;
    const bool refresh = labelTimer >= 0.25f;
    if (refresh)
        labelTimer = 0.0f;
    updatePeakLabels (dt, refresh);

    statusTimer += dt;
    // An empty status (the first frame) is built at once rather than after 0.5 s.
    if (statusTimer >= 0.5f || statusText.isEmpty())
    {
        statusTimer = 0.0f;
        rebuildStatusText();
    }
}

void SpectrumDisplay::computeColumnTargets()
{
    const float left = plotArea.getX();
    const auto lastPoint = (float) (numLogBins - 1);
    // Column edges are pixel boundaries turned into fractional snapshot bins; the left edge of
    // column 0 is the plot's left edge.
    float upperEdgePoint = frequencyToSnapshotBin (xToFrequency (left));

    for (size_t j = 0; j < shownInputDb.size(); ++j)
    {
        // Each column's upper edge is the next one's lower edge.
        const float lowerEdgePoint = upperEdgePoint;
        upperEdgePoint = frequencyToSnapshotBin (xToFrequency (left + (float) j + 1.0f));

        // Above the engine's analysed range there is nothing to show.
        if (columnHz[j] > snapshot.fMax)
        {
            targetInputDb[j] = floorDb;
            targetOutputDb[j] = floorDb;
            targetReductionDb[j] = 0.0f;
            continue;
        }

        // Each column takes the maximum over every bin its pixel span touches, from the floor of
        // its lower edge to the ceiling of its upper edge. Narrow peaks survive when many bins
        // fall in one column, and edges of 10.3 and 10.8 still read bins 10 and 11.
        const auto lo = (size_t) std::clamp (std::floor (lowerEdgePoint), 0.0f, lastPoint);
        // hi is clamped to at least lo, so every column reads at least one bin.
        const auto hi = (size_t) std::clamp (std::ceil (upperEdgePoint), (float) lo, lastPoint);

        float input = floorDb, output = floorDb, reduction = 0.0f;
        for (size_t k = lo; k <= hi; ++k)
        {
            input = std::max (input, snapshot.inputDb[k]);
            output = std::max (output, snapshot.outputDb[k]);
            reduction = std::max (reduction, snapshot.reductionDb[k]);
        }
        targetInputDb[j] = input;
        targetOutputDb[j] = output;
        targetReductionDb[j] = reduction;
    }
}

void SpectrumDisplay::letTargetsFall (float dt)
{
    for (auto& db : targetInputDb)
        db = std::max (db - 40.0f * dt, floorDb);
    for (auto& db : targetOutputDb)
        db = std::max (db - 40.0f * dt, floorDb);
    for (auto& db : targetReductionDb)
        db = std::max (db - 30.0f * dt, 0.0f);
}

//==============================================================================
void SpectrumDisplay::findPeakCandidates()
{
    const int n = (int) shownReductionDb.size();
    const auto& shown = shownReductionDb;
    peakCandidates.clear();
    // Three columns at each end are skipped so the three-neighbour comparison stays in range.
    for (int j = 3; j <= n - 4; ++j)
    {
        const float r = shown[(size_t) j];
        // Only reductions above 1.5 dB qualify; the negated test also skips NaN.
        if (! (r > 1.5f))
            continue;

        bool isPeak = true;
        for (int d = 1; d <= 3 && isPeak; ++d)
            isPeak = r >= shown[(size_t) (j - d)] && r > shown[(size_t) (j + d)];
        if (isPeak)
            peakCandidates.emplace_back (r, j);
    }
    // Largest first; equal reductions keep their left-to-right order.
    std::sort (peakCandidates.begin(), peakCandidates.end(), [] (const auto& a, const auto& b)
    {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // At most eight are kept, which matches the eight-entry taken array indexed by candidate in
    // updatePeakLabels.
    if (peakCandidates.size() > 8)
        peakCandidates.resize (8);
}

void SpectrumDisplay::updatePeakLabels (float dt, bool refresh)
{
    // Fewer than eight columns leave no room for the three-column margins.
    if (shownReductionDb.size() < 8)
        return;

    findPeakCandidates();
    std::array<bool, 8> taken {};

    const float k = smoothingFactor (dt, 0.15f);
    for (auto& label : peakLabels)
    {
        if (! label.active)
            continue;

        int match = -1;
        // A label only follows a candidate within 40 columns. Labels claim candidates in slot
        // order, each taking its nearest one not yet taken.
        float bestDistance = 40.0f;
        for (size_t c = 0; c < peakCandidates.size(); ++c)
        {
            const float distance = std::abs ((float) peakCandidates[c].second - label.column);
            if (! taken[c] && distance < bestDistance)
            {
                match = (int) c;
                bestDistance = distance;
            }
        }

        if (match >= 0)
        {
            const auto& candidate = peakCandidates[(size_t) match];
            taken[(size_t) match] = true;
            // A matched label glides toward its candidate with a 150 ms time constant rather than
            // jumping.
            label.column += ((float) candidate.second - label.column) * k;
            label.value = candidate.first;
            label.unmatchedTime = 0.0f;
        }
        else
        {
            label.unmatchedTime += dt;
            // An unmatched label reads the live reduction at its own column while its unmatched
            // time grows.
            label.value = shownReductionDb[(size_t) clampColumn (label.column)];
        }
        // shownValue keeps the largest value seen since the last text refresh.
        label.shownValue = std::max (label.shownValue, label.value);
    }

    for (size_t c = 0; c < peakCandidates.size(); ++c)
    {
        const auto [reduction, column] = peakCandidates[c];
        // Candidates already claimed, or below 3 dB, do not start new labels.
        if (taken[c] || reduction < 3.0f)
            continue;

        const auto distanceTo = [column = (float) column] (const PeakLabel& label)
        {
            return std::abs (label.column - column);
        };
        // A new label needs more than 90 columns of space from every active label.
        if (std::any_of (peakLabels.begin(), peakLabels.end(),
                         [&] (const PeakLabel& l) { return l.active && distanceTo (l) <= 90.0f; }))
            continue;

        auto slot = std::find_if (peakLabels.begin(), peakLabels.end(), [] (const PeakLabel& l) { return ! l.active; });
        if (slot == peakLabels.end())
            continue;

        const bool rowZeroNearby = std::any_of (peakLabels.begin(), peakLabels.end(),
                                                [&] (const PeakLabel& l) { return l.active && l.row == 0 && distanceTo (l) < 150.0f; });
        *slot = {};
        slot->active = true;
        slot->column = slot->textColumn = (float) column;
        slot->value = slot->shownValue = reduction;
        // It drops to row 1 when a row-0 label lies within 150 columns, so the boxes stack instead
        // of overlapping.
        slot->row = rowZeroNearby ? 1 : 0;
        slot->text = peakLabelText ((float) column, reduction);
        taken[c] = true;
    }

    for (auto& label : peakLabels)
    {
        if (! label.active)
            continue;

        if (label.unmatchedTime > labelUnmatchedSeconds)
        {
            // Fades out over 0.4 s and then frees the slot.
            label.alpha -= dt / 0.4f;
            if (label.alpha <= 0.0f)
                label = {};
            continue;
        }

        // Labels fade in over 0.2 s.
        label.alpha = std::min (label.alpha + dt / 0.2f, 1.0f);
        if (refresh)
        {
            // The text's column jumps only when the label has drifted more than 2 columns, so
            // small glides do not flicker the frequency.
            if (std::abs (label.column - label.textColumn) > 2.0f)
                label.textColumn = label.column;
            label.text = peakLabelText (label.textColumn, label.shownValue);
            // After the text shows the peak since the last refresh, the maximum restarts from the
            // current value.
            label.shownValue = label.value;
        }
    }
}

juce::String SpectrumDisplay::peakLabelText (float column, float reductionDb) const
{
    const float hz = columnHz[(size_t) clampColumn (column)];
    // Frequency, note name, then the reduction as a negative number to the nearest half decibel.
    return frequencyToText (hz) + "  " + noteName (hz) + "   -" + juce::String (roundToHalfDb (reductionDb), 1) + " dB";
}

void SpectrumDisplay::rebuildStatusText()
{
    statusText = juce::String (numLogBins) + " bands analysed   "
                 + juce::String (juce::roundToInt (smoothedReducingCount / 10.0f) * 10) + " reducing";

    const auto maxHold = std::max_element (reductionHoldDb.begin(), reductionHoldDb.end());
    // The peak part is added only when some hold value exceeds 0.5 dB.
    if (maxHold == reductionHoldDb.end() || ! (*maxHold > 0.5f))
        return;

    // A live label names the peak more steadily than the raw hold maximum.
    float column = (float) std::distance (reductionHoldDb.begin(), maxHold);
    const PeakLabel* strongest = nullptr;
    for (const auto& label : peakLabels)
        if (label.active && label.unmatchedTime <= labelUnmatchedSeconds && label.shownValue > 0.0f
            && (strongest == nullptr || label.shownValue > strongest->shownValue))
            strongest = &label;
    if (strongest != nullptr)
        column = strongest->textColumn;

    statusText << "   max " << juce::String (roundToHalfDb (*maxHold), 1) << " dB at "
               << frequencyToText (columnHz[(size_t) clampColumn (column)]);
}

int SpectrumDisplay::clampColumn (float column) const
{
    // Rounds to the nearest column and clamps it to a valid columnHz index.
    return juce::jlimit (0, (int) columnHz.size() - 1, juce::roundToInt (column));
}

//==============================================================================
void SpectrumDisplay::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // Layout with 10 px margins: a heat strip of up to 26 px at the top, a gap of up to 8 px, then
    // the plot, leaving 18 px below it for frequency labels. At a height of 300 the plot starts at
    // y 44 and is 228 px tall.
    const float available = std::max (height - 20.0f, 0.0f);
    const float stripHeight = std::min (available, 26.0f);
    const float gap = std::min (available - stripHeight, 8.0f);
    const float rest = available - stripHeight - gap;
    const float plotWidth = std::max (width - 20.0f, 0.0f);

    heatStrip = { 10.0f, 10.0f, plotWidth, stripHeight };
    plotArea = { 10.0f, 10.0f + stripHeight + gap, plotWidth, std::max (rest - 18.0f, 0.0f) };

    // One column per whole pixel of plot width, and at least one. Existing values are kept and new
    // columns start at the floor or at zero.
    const auto n = (size_t) std::max (1, (int) plotWidth);
    for (auto* levels : { &shownInputDb, &shownOutputDb, &targetInputDb, &targetOutputDb })
        levels->resize (n, floorDb);
    for (auto* reductions : { &shownReductionDb, &reductionHoldDb, &targetReductionDb })
        reductions->resize (n, 0.0f);
    curveValid = false;
    // Column positions change with the width, so the curve and all labels start afresh.
    peakLabels.fill ({});

    columnHz.resize (n);
    columnEarWeightDb.resize (n);
    for (size_t i = 0; i < n; ++i)
    {
        // The centre frequency of column i is 20 × 1000^((i + 0.5) / width); for a 600 px plot,
        // column 299 is about 630 Hz.
        columnHz[i] = 20.0f * std::pow (1000.0f, ((float) i + 0.5f) / std::max (plotWidth, 1.0f));
        columnEarWeightDb[i] = perceptualWeightDb (columnHz[i]);
    }
}

//==============================================================================
float SpectrumDisplay::frequencyToX (float hz) const
{
    // The inverse of the column mapping: 20 Hz at the left edge and 20 kHz at the right, so 1 kHz
    // lies log(50) / log(1000) ≈ 57% across.
    return plotArea.getX() + plotArea.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f);
}

float SpectrumDisplay::xToFrequency (float px) const
{
    // The width is floored at 1 to avoid dividing by zero.
    return 20.0f * std::pow (1000.0f, (px - plotArea.getX()) / std::max (plotArea.getWidth(), 1.0f));
}

float SpectrumDisplay::levelToY (float db) const
{
    // +6 dB is at the top and −90 dB at the bottom, a 96 dB span; −42 dB falls halfway, and values
    // outside the span are clamped.
    return plotArea.getY() + (6.0f - juce::jlimit (-90.0f, 6.0f, db)) / 96.0f * plotArea.getHeight();
}

float SpectrumDisplay::reductionToY (float db) const
{
    // 0 to 24 dB maps onto the top 42% of the plot, with larger reductions clamped to 24.
    return plotArea.getY() + juce::jlimit (0.0f, 24.0f, db) / 24.0f * 0.42f * plotArea.getHeight();
}

float SpectrumDisplay::sensitivityToY (float db) const
{
    const float h = plotArea.getHeight();
    // 0 dB is at the vertical centre and ±24 dB reach 36% of the height above or below; values
    // beyond ±24 dB are clamped.
    return plotArea.getY() + 0.5f * h - (0.36f * h / 24.0f) * juce::jlimit (-24.0f, 24.0f, db);
}

float SpectrumDisplay::yToSensitivity (float py) const
{
    // A collapsed plot must not turn a mouse position into an infinite sensitivity.
    const float h = std::max (plotArea.getHeight(), 1.0f);
    // Unlike sensitivityToY, this result is not clamped to ±24 dB.
    return (0.5f * h + plotArea.getY() - py) / (0.36f * h / 24.0f);
}

float SpectrumDisplay::frequencyToSnapshotBin (float hz) const
{
    // Snapshot bins are spaced evenly in log frequency from fMin (bin 0) to fMax (the last bin),
    // and this returns a fractional bin.
    const float step = std::log2 (snapshot.fMax / snapshot.fMin) / (float) (numLogBins - 1);
    // Frequencies below 1 Hz are raised to 1 Hz, which keeps the logarithm finite.
    return std::log2 (std::max (hz, 1.0f) / snapshot.fMin) / step;
}

//==============================================================================
float SpectrumDisplay::getParameterValue (const juce::RangedAudioParameter* parameter)
{
    const auto& range = parameter->getNormalisableRange();
    // The normalised value is clamped to 0–1, converted to plain units and snapped to a legal
    // step.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
}

void SpectrumDisplay::setParameterValue (juce::RangedAudioParameter* parameter, float plainValue)
{
    const auto& range = parameter->getNormalisableRange();
    // Snaps first, so only legal values are normalised and sent to the host.
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}

CurveParams SpectrumDisplay::getCurveParams() const
{
    CurveParams curve;
    curve.lowcut = getParameterValue (lowCutParam);
    curve.highcut = getParameterValue (highCutParam);
    curve.tilt = getParameterValue (tiltParam);
    // Scaled by 0.01, so a parameter value of 50 becomes 0.5.
    curve.earWeight = getParameterValue (earWeightParam) * 0.01f;
    for (size_t i = 0; i < 8; ++i)
    {
        curve.bandFreq[i] = getParameterValue (bandFreqParams[i]);
        // Off and bypassed bands draw flat, as the engine applies them.
        curve.bandGain[i] = getBandMode ((int) i) == 1 ? getParameterValue (bandGainParams[i]) : 0.0f;
        curve.bandQ[i] = getParameterValue (bandQParams[i]);
    }
    return curve;
}

juce::Colour SpectrumDisplay::bandColour (int band) const
{
    // Out-of-range bands reuse the nearest end colour.
    return bandColours[(size_t) juce::jlimit (0, 7, band)];
}

int SpectrumDisplay::getBandMode (int band) const
{
    // A band outside 0–7, or one without a mode parameter, reads as mode 0, which isBandActive
    // treats as off.
    if (band < 0 || band > 7 || bandModeParams[(size_t) band] == nullptr)
        return 0;
    return juce::roundToInt (getParameterValue (bandModeParams[(size_t) band]));
}

bool SpectrumDisplay::isBandActive (int band) const
{
    return getBandMode (band) != 0;
}

void SpectrumDisplay::setBandMode (int band, int mode)
{
    if (band < 0 || band > 7 || bandModeParams[(size_t) band] == nullptr)
        return;

    auto* parameter = bandModeParams[(size_t) band];
    // Wrapping the change in a gesture lets the host record it as one edit.
    parameter->beginChangeGesture();
    setParameterValue (parameter, (float) mode);
    parameter->endChangeGesture();
}

//==============================================================================
juce::Point<float> SpectrumDisplay::getHandlePosition (int handle) const
{
    // Handles 0–7 are bands, placed by their frequency and gain.
    if (handle >= 0 && handle < 8)
        return { frequencyToX (getParameterValue (bandFreqParams[(size_t) handle])),
                 sensitivityToY (getParameterValue (bandGainParams[(size_t) handle])) };

    const float centreY = plotArea.getCentreY();
    if (handle == 8)
    {
        const float lowCut = getParameterValue (lowCutParam);
        // A low cut that is off is pinned 12 px inside the plot's left edge.
        return { lowCut <= lowCutOffHz ? plotArea.getX() + 12.0f : frequencyToX (lowCut), centreY };
    }

    const float highCut = getParameterValue (highCutParam);
    const float inside = plotArea.getRight() - 12.0f;
    // Any other index is the high cut, which is kept at least 12 px inside the right edge and
    // pinned there when off.
    return { highCut >= highCutOffHz ? inside : std::min (frequencyToX (highCut), inside), centreY };
}

int SpectrumDisplay::hitTestHandle (juce::Point<float> position) const
{
    // Only handles within 13 px count. The strict comparison lets the lower index win a tie, and
    // -1 means none was hit.
    float best = 13.0f;
    int result = -1;
    for (int handle = 0; handle < 10; ++handle)
    {
        // Inactive bands cannot be grabbed, but the cut handles always can.
        if (handle < 8 && ! isBandActive (handle))
            continue;

        const float distance = position.getDistanceFrom (getHandlePosition (handle));
        if (distance < best)
        {
            best = distance;
            result = handle;
        }
    }
    return result;
}

} // namespace qz

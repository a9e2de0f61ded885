/*
 * Tests the spectrum display's model without painting it. The fixture owns a processor and a
 * display built on it, writes the engine's snapshot under the engine's display lock as the engine
 * would, and steps the display at a fixed 60 Hz tick. The tests cover layout and coordinate
 * mappings, how snapshot points become smoothed pixel columns, how stale data decays, peak labels
 * and status text, parameter round trips and handle hits, and one full render through the
 * processor. A publish must bump the frame counter before updateFromSnapshot, or the update takes
 * no new data.
 */
#include "Parameters.h"
#include "PluginProcessor.h"
#include "SensitivityCurve.h"
#include "SpectrumDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using qz::SpectrumDisplay;

namespace
{
// One display frame at 60 frames per second. Every step of run and runStale advances the display's
// smoothing by this much time.
constexpr float tick = 1.0f / 60.0f;

class SpectrumModelTest : public ::testing::Test
{
protected:
    SpectrumModelTest()
    {
        // A width of 1020 leaves a 1000-column plot after the 10 px margins. The 20 Hz to 20 kHz
        // axis spans about 9.97 octaves, so that is about 100 columns per octave, which the label
        // tests' column distances rely on.
        display.setSize (1020, 400);
        auto& s = processor.engine.snapshot;
        // The axis is written under the same lock the display reads with. The frame counter is not
        // bumped, so the display does not take these values until the first publish.
        const juce::SpinLock::ScopedLockType lock (processor.engine.displayLock);
        s.fMin = 20.0f;
        s.fMax = 22000.0f;
    }

    // Publishes a snapshot the way the engine does: under the lock, with a new frame counter.
    void publish (const std::function<void (DisplaySnapshot&)>& fill)
    {
        auto& s = processor.engine.snapshot;
        const juce::SpinLock::ScopedLockType lock (processor.engine.displayLock);
        // Baseline levels for every publication: input -60 dB, output -70 dB, no reduction. A
        // test's fill then sets only what differs, and nothing from the previous frame carries
        // over.
        s.inputDb.fill (-60.0f);
        s.outputDb.fill (-70.0f);
        s.reductionDb.fill (0.0f);
        s.reducingBins = 0;
        fill (s);
        // The display takes a snapshot only when this counter changes. The stale-frame test
        // depends on that.
        ++s.frameCounter;
    }

    // Returns the nearest snapshot point to hz on the log axis. The axis has numLogBins - 1 equal
    // log steps, from point 0 at fMin to point numLogBins - 1 at fMax.
    static int pointOf (const DisplaySnapshot& s, float hz)
    {
        const float step = std::log2 (s.fMax / s.fMin) / (float) (numLogBins - 1);
        return juce::roundToInt (std::log2 (hz / s.fMin) / step);
    }

    // Touches a single point, so only the columns that cover that point see the reduction.
    static void setReduction (DisplaySnapshot& s, float hz, float db) { s.reductionDb[(size_t) pointOf (s, hz)] = db; }

    // The pixel column under hz, counted from the plot's left edge. It is floored, so a frequency
    // inside a column maps to that column.
    int columnOf (float hz) const { return (int) std::floor (display.frequencyToX (hz) - display.plotArea.getX()); }

    // Simulates a live engine: each tick publishes a fresh frame, then advances the display by one
    // tick.
    void run (int ticks, const std::function<void (DisplaySnapshot&)>& fill)
    {
        for (int i = 0; i < ticks; ++i)
        {
            publish (fill);
            display.updateFromSnapshot (tick);
        }
    }

    // Advances the display without publishing. The frame counter stays the same, so the display
    // treats these ticks as time without a snapshot.
    void runStale (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            display.updateFromSnapshot (tick);
    }

    int activeLabels() const
    {
        int count = 0;
        for (const auto& label : display.peakLabels)
            count += label.active ? 1 : 0;
        return count;
    }

    // Returns the first active label within 2 columns of the given column, or nullptr. The
    // tolerance absorbs rounding between columnOf and the column a label settles on.
    const qz::PeakLabel* labelNear (int column) const
    {
        for (const auto& label : display.peakLabels)
            if (label.active && std::abs (label.column - (float) column) <= 2.0f)
                return &label;
        return nullptr;
    }

    void setPlain (const juce::String& id, float value)
    {
        SpectrumDisplay::setParameterValue (display.findParameter (id), value);
    }

    // Declared before display, so it is constructed first and is ready when the display is built
    // from it.
    QZSpectralProcessor processor;
    SpectrumDisplay display { processor };
};

//==============================================================================
TEST_F (SpectrumModelTest, GeometryFollowsTheComponentSize)
{
    display.setSize (1000, 400);
    // With 1000 x 400, the 10 px margin leaves a 26 px heat strip at the top. The plot starts at y
    // 44 and ends at y 372.
    EXPECT_EQ (display.heatStrip, juce::Rectangle<float> (10, 10, 980, 26));
    EXPECT_EQ (display.plotArea, juce::Rectangle<float> (10, 44, 980, 328));
    // One column per pixel of plot width.
    EXPECT_EQ (display.shownInputDb.size(), 980u);
    EXPECT_EQ (display.columnHz.size(), 980u);
    // A column's frequency is taken at its centre: half a column up an axis that spans a factor of
    // 1000 over 980 columns.
    EXPECT_NEAR (display.columnHz.front(), 20.0f * std::pow (1000.0f, 0.5f / 980.0f), 1e-3f);
    EXPECT_NEAR (display.columnEarWeightDb[(size_t) columnOf (1000.0f)], perceptualWeightDb (display.columnHz[(size_t) columnOf (1000.0f)]), 1e-6f);

    // A 12 x 12 component leaves no plot. The column arrays still keep one entry, and the mappings
    // stay finite instead of dividing by a zero width.
    display.setSize (12, 12);
    EXPECT_TRUE (display.plotArea.isEmpty());
    EXPECT_EQ (display.shownInputDb.size(), 1u);
    EXPECT_EQ (display.xToFrequency (display.plotArea.getX()), 20.0f);
    EXPECT_TRUE (std::isfinite (display.yToSensitivity (100.0f)));
}

TEST_F (SpectrumModelTest, CoordinateMappingsRoundTripAtSeveralWidths)
{
    for (const int width : { 140, 620, 1220, 2420 })
    {
        display.setSize (width, 420);
        const auto p = display.plotArea;
        SCOPED_TRACE (width);

        EXPECT_NEAR (display.xToFrequency (p.getX()), 20.0f, 1e-3f);
        EXPECT_NEAR (display.xToFrequency (p.getRight()), 20000.0f, 0.1f);
        // The centre of a log axis is the geometric mean, 20 x sqrt(1000), about 632 Hz.
        EXPECT_NEAR (display.xToFrequency (p.getCentreX()), 20.0f * std::sqrt (1000.0f), 0.01f);
        for (const float x : { p.getX(), p.getCentreX(), p.getRight() })
            EXPECT_NEAR (display.frequencyToX (display.xToFrequency (x)), x, 1e-3f);
        // Frequencies past the right edge are extrapolated, not clamped. 40 kHz is one octave
        // above 20 kHz, so it lands about 0.1003 of the width beyond the right edge (ln 2 / ln
        // 1000).
        EXPECT_NEAR (display.frequencyToX (40000.0f), p.getRight() + p.getWidth() * std::log (2.0f) / std::log (1000.0f), 1e-2f);

        // The level axis runs linearly from +6 dB at the top to -90 dB at the bottom. -42 dB is
        // the midpoint, and values outside that range clamp to the edges.
        EXPECT_FLOAT_EQ (display.levelToY (6.0f), p.getY());
        EXPECT_FLOAT_EQ (display.levelToY (-90.0f), p.getBottom());
        EXPECT_FLOAT_EQ (display.levelToY (-42.0f), p.getCentreY());
        EXPECT_FLOAT_EQ (display.levelToY (20.0f), p.getY());
        EXPECT_FLOAT_EQ (display.levelToY (-200.0f), p.getBottom());

        // Reduction is measured down from the top edge, and 24 dB reaches 0.42 of the height. The
        // next check shows that 40 dB stops at the same place.
        EXPECT_FLOAT_EQ (display.reductionToY (0.0f), p.getY());
        EXPECT_NEAR (display.reductionToY (24.0f), p.getY() + 0.42f * p.getHeight(), 1e-3f);
        EXPECT_NEAR (display.reductionToY (40.0f), display.reductionToY (24.0f), 1e-3f);

        EXPECT_FLOAT_EQ (display.sensitivityToY (0.0f), p.getCentreY());
        // Sensitivity moves 0.015 of the height per dB about the centre. +24 dB lies 0.36 of the
        // height up, and -30 dB clamps to -24, so it lies 0.36 down.
        EXPECT_NEAR (display.sensitivityToY (24.0f), p.getCentreY() - 0.36f * p.getHeight(), 1e-3f);
        EXPECT_NEAR (display.sensitivityToY (-30.0f), p.getCentreY() + 0.36f * p.getHeight(), 1e-3f);
        for (const float db : { -24.0f, -7.5f, 0.0f, 12.0f, 24.0f })
            EXPECT_NEAR (display.yToSensitivity (display.sensitivityToY (db)), db, 1e-3f);
        // The inverse mapping has no clamp. The top edge, half the height above the centre, reads
        // 0.5 / 0.015 = 33.3 dB.
        EXPECT_NEAR (display.yToSensitivity (p.getY()), 24.0f / 0.72f, 1e-3f); // unclamped above the curve's range
    }
}

TEST_F (SpectrumModelTest, SnapshotPointsFollowTheEngineAxis)
{
    // Because the fixture did not bump the frame counter, its 22 kHz axis is ignored here. Point
    // 2047 sits at 20 kHz.
    display.updateFromSnapshot (tick); // takes no frame: the initial axis is 20 Hz to 20 kHz
    EXPECT_NEAR (display.frequencyToSnapshotBin (20.0f), 0.0f, 1e-3f);
    EXPECT_NEAR (display.frequencyToSnapshotBin (20000.0f), 2047.0f, 0.01f);

    // A new frame with a lower fMax moves the top point of the axis down to 15360 Hz.
    publish ([] (DisplaySnapshot& s) { s.fMax = 15360.0f; });
    display.updateFromSnapshot (tick);
    EXPECT_NEAR (display.frequencyToSnapshotBin (15360.0f), 2047.0f, 0.01f);
    // 0 Hz and 1 Hz give the same point, so low frequencies are clamped rather than passed to a
    // log of zero.
    EXPECT_NEAR (display.frequencyToSnapshotBin (0.0f), display.frequencyToSnapshotBin (1.0f), 1e-6f);
}

TEST (NoteName, NamesTheNearestEqualTemperedNote)
{
    // A quarter tone above A4 is 440 x 2^(1/24), about 452.9 Hz, which is where the name switches
    // from A4 to A#4. Outside the range from C-1 to D#10, and for zero, negative, NaN or infinite
    // input, the name is empty.
    const std::pair<float, const char*> cases[] {
        { 440.0f, "A4" }, { 261.63f, "C4" }, { 2500.0f, "D#7" }, { 27.5f, "A0" },
        { 452.0f, "A4" }, { 454.0f, "A#4" },               // either side of the quarter tone above A4
        { 8.1758f, "C-1" }, { 8.0f, "C-1" }, { 7.8f, "" },   // the lowest note and below it
        { 19912.0f, "D#10" }, { 20400.0f, "D#10" }, { 20600.0f, "" }, // the highest note and above it
        { 0.0f, "" }, { -440.0f, "" }, { std::nanf (""), "" }, { INFINITY, "" },
    };
    for (const auto& [hz, name] : cases)
        EXPECT_EQ (qz::noteName (hz), juce::String (name)) << hz << " Hz";
}

//==============================================================================
TEST_F (SpectrumModelTest, ColumnsTakeTheLargestSnapshotPointTheyCover)
{
    // A single raised point. The rest keep publish's baseline, so only columns that cover point
    // 1000 can differ.
    const int spikePoint = 1000;
    publish ([&] (DisplaySnapshot& s)
    {
        s.inputDb[(size_t) spikePoint] = -10.0f;
        s.outputDb[(size_t) spikePoint] = -16.0f;
        s.reductionDb[(size_t) spikePoint] = 6.0f;
    });
    display.updateFromSnapshot (tick);
    ASSERT_TRUE (display.hasData);

    const auto& s = display.snapshot;
    // Inverts pointOf. Point 1000 of 2047 steps between fMin and fMax gives the spike's frequency.
    const float spikeHz = s.fMin * std::pow (2.0f, (float) spikePoint * std::log2 (s.fMax / s.fMin) / 2047.0f);
    const int spikeColumn = columnOf (spikeHz);
    for (size_t j = 0; j < display.targetInputDb.size(); ++j)
    {
        // The neighbours may share the spike's point at their edge; nothing further does.
        const int distance = std::abs ((int) j - spikeColumn);
        // Distance 1 is left unchecked, because a neighbouring column may cover the spike's point
        // at its edge.
        if (distance == 0)
        {
            EXPECT_EQ (display.targetInputDb[j], -10.0f);
            EXPECT_EQ (display.targetOutputDb[j], -16.0f);
            EXPECT_EQ (display.targetReductionDb[j], 6.0f);
        }
        else if (distance > 1)
        {
            ASSERT_EQ (display.targetInputDb[j], -60.0f) << j;
            ASSERT_EQ (display.targetOutputDb[j], -70.0f) << j;
            ASSERT_EQ (display.targetReductionDb[j], 0.0f) << j;
        }
    }

    // The first frame moves the shown values one attack step towards the targets.
    const float rise = 1.0f - std::exp (-tick / 0.02f);
    EXPECT_NEAR (display.shownInputDb[(size_t) spikeColumn], -90.0f + 80.0f * rise, 1e-3f);
    // Reduction rises from 0 with a 50 ms attack: 6 x (1 - e^-0.333), about 1.70 dB after one
    // frame.
    EXPECT_NEAR (display.shownReductionDb[(size_t) spikeColumn], 6.0f * (1.0f - std::exp (-tick / 0.05f)), 1e-4f);
}

TEST_F (SpectrumModelTest, NarrowDisplayColumnsTakeTheMaximumOverSeveralPoints)
{
    // A width of 120 leaves a 100-column plot after the margins.
    display.setSize (120, 300); // 100 columns for about 1000 points
    publish ([] (DisplaySnapshot& s)
    {
        // A ramp that rises with the point index, so the largest point a column covers is also its
        // highest one.
        for (int k = 0; k < numLogBins; ++k)
            s.inputDb[(size_t) k] = -90.0f + 80.0f * (float) k / 2047.0f;
    });
    display.updateFromSnapshot (tick);

    for (size_t j = 0; j < display.targetInputDb.size(); ++j)
    {
        // The column's highest covered point: the ceiling of the snapshot position at its right
        // edge, capped at the last point 2047.
        const float hiPoint = std::ceil (display.frequencyToSnapshotBin (display.xToFrequency (display.plotArea.getX() + (float) j + 1.0f)));
        EXPECT_NEAR (display.targetInputDb[j], -90.0f + 80.0f * std::min (hiPoint, 2047.0f) / 2047.0f, 1e-3f) << j;
    }
}

TEST_F (SpectrumModelTest, ColumnsAboveTheAnalysedRangeStayEmpty)
{
    // At 32 kHz the engine's axis ends at 15360 Hz.
    publish ([] (DisplaySnapshot& s)
    {
        s.fMax = 15360.0f;
        s.inputDb.fill (-20.0f);
        s.reductionDb.fill (3.0f);
    });
    display.updateFromSnapshot (tick);

    for (size_t j = 0; j < display.columnHz.size(); ++j)
    {
        // Columns above the analysed fMax get the -90 dB floor and no reduction, whatever the
        // snapshot holds.
        const bool above = display.columnHz[j] > 15360.0f;
        EXPECT_EQ (display.targetInputDb[j], above ? -90.0f : -20.0f) << j;
        EXPECT_EQ (display.targetReductionDb[j], above ? 0.0f : 3.0f) << j;
    }
}

TEST_F (SpectrumModelTest, UnchangedFrameCounterLeavesTheSnapshotAndTargetsAsTheyWere)
{
    run (1, [] (DisplaySnapshot& s) { s.inputDb.fill (-30.0f); });
    const auto targets = display.targetInputDb;
    const int frame = display.snapshot.frameCounter;

    {
        // New data without a new frame counter: not a publication.
        const juce::SpinLock::ScopedLockType lock (processor.engine.displayLock);
        processor.engine.snapshot.inputDb.fill (0.0f);
        processor.engine.snapshot.reducingBins = 500;
    }
    runStale (5);

    EXPECT_EQ (display.snapshot.frameCounter, frame);
    EXPECT_EQ (display.snapshot.inputDb[100], -30.0f);
    EXPECT_EQ (display.targetInputDb, targets);
    // reducingBins was set to 500 but never taken, so the smoothed count is still at the 0 that
    // publish left.
    EXPECT_EQ (display.smoothedReducingCount, 0.0f);
}

TEST_F (SpectrumModelTest, StaleTargetsFallAwayAndANewSnapshotReplacesThem)
{
    run (1, [] (DisplaySnapshot& s) { s.inputDb.fill (-20.0f); s.outputDb.fill (-20.0f); s.reductionDb.fill (9.0f); });

    // 14 ticks are 0.233 s, inside the 0.25 s for which targets hold.
    runStale (14); // 0.23 s without a snapshot: the targets hold
    EXPECT_EQ (display.targetInputDb[10], -20.0f);
    EXPECT_EQ (display.targetReductionDb[10], 9.0f);

    // 20 ticks are 0.333 s. The targets have fallen for at most 6 ticks, which at 40 dB/s bounds
    // the input drop at 4 dB.
    runStale (6); // past 0.25 s they fall 40 and 30 dB per second
    EXPECT_LT (display.targetInputDb[10], -20.0f);
    EXPECT_GE (display.targetInputDb[10], -20.0f - 6.0f * 40.0f * tick - 1e-3f);
    EXPECT_LT (display.targetReductionDb[10], 9.0f);

    // A further 3 s is enough for input to fall 70 dB at 40 dB/s (1.75 s) and for reduction to
    // fall 9 dB at 30 dB/s (0.3 s). Both end at their floors.
    runStale (180);
    EXPECT_EQ (display.targetInputDb[10], -90.0f);
    EXPECT_EQ (display.targetOutputDb[10], -90.0f);
    EXPECT_EQ (display.targetReductionDb[10], 0.0f);

    // A fresh frame sets the targets at once instead of letting them rise from the floor.
    run (1, [] (DisplaySnapshot& s) { s.inputDb.fill (-20.0f); });
    EXPECT_EQ (display.targetInputDb[10], -20.0f);
}

TEST_F (SpectrumModelTest, HoldFallsSixDecibelsPerSecondUntilItMeetsTheReduction)
{
    const int column = columnOf (1000.0f);
    // Two seconds at 12 dB, so the shown reduction settles on its target first.
    run (120, [] (DisplaySnapshot& s) { s.reductionDb.fill (12.0f); });
    ASSERT_NEAR (display.shownReductionDb[(size_t) column], 12.0f, 1e-3f);
    const float start = display.reductionHoldDb[(size_t) column];

    for (int k = 1; k <= 150; ++k)
    {
        // Publishes the zero-reduction baseline. The hold falls 0.1 dB per tick (6 dB/s) but never
        // below the shown reduction, which releases on its own.
        run (1, [] (DisplaySnapshot&) {});
        const float shown = display.shownReductionDb[(size_t) column];
        EXPECT_NEAR (display.reductionHoldDb[(size_t) column], std::max (start - 0.1f * (float) k, shown), 2e-3f) << "tick " << k;
    }
    // After 150 ticks the hold could have fallen 15 dB from 12, so by now it has met the shown
    // value.
    EXPECT_NEAR (display.reductionHoldDb[(size_t) column], display.shownReductionDb[(size_t) column], 1e-6f);
}

TEST_F (SpectrumModelTest, FrameClockStartsAtOneSixtiethAndClampsLateFrames)
{
    publish ([] (DisplaySnapshot& s) { s.inputDb.fill (-10.0f); });
    // The first call has no previous frame time, so it steps by 1/60 s.
    display.timerCallback();
    EXPECT_NEAR (display.shownInputDb[5], -90.0f + 80.0f * (1.0f - std::exp (-(1.0f / 60.0f) / 0.02f)), 1e-3f);

    const float before = display.shownInputDb[5];
    // Pretends the last frame was 2 s ago. The step is clamped to 0.1 s, which closes about 99.3 %
    // of the gap (1 - e^-5).
    display.lastFrameMs = juce::Time::getMillisecondCounterHiRes() - 2000.0;
    display.timerCallback();
    EXPECT_NEAR (display.shownInputDb[5], before + (-10.0f - before) * (1.0f - std::exp (-0.1f / 0.02f)), 1e-3f);
}

//==============================================================================
TEST_F (SpectrumModelTest, PeakLabelNamesTheReductionPeak)
{
    // Half a second at 6 dB on the point nearest 2500 Hz.
    run (30, [] (DisplaySnapshot& s) { setReduction (s, 2500.0f, 6.0f); });

    ASSERT_EQ (activeLabels(), 1);
    const auto* label = labelNear (columnOf (2500.0f));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->row, 0);
    EXPECT_FLOAT_EQ (label->alpha, 1.0f);
    // The label's frequency text comes from the column at its text position, not from the input
    // frequency.
    const float hz = display.columnHz[(size_t) juce::roundToInt (label->textColumn)];
    EXPECT_NEAR (hz, 2500.0f, 2500.0f * 0.01f);
    // The text gives the frequency, the note name and the reduction as a negative value with one
    // decimal. 2500 Hz is D#7 by the note test.
    EXPECT_EQ (label->text, frequencyToText (hz) + "  D#7   -6.0 dB");
}

TEST_F (SpectrumModelTest, SmallReductionsStartNoLabel)
{
    // The fixture is not reset between values, so each run starts from the previous one's smoothed
    // state. Every level up to 2.9 dB stays unlabelled.
    for (const float db : { 0.5f, 1.5f, 2.0f, 2.9f })
    {
        run (40, [db] (DisplaySnapshot& s) { setReduction (s, 1000.0f, db); });
        EXPECT_EQ (activeLabels(), 0) << db << " dB";
    }
}

TEST_F (SpectrumModelTest, NearbyPeaksShareOneLabelAndCloseLabelsTakeTheSecondRow)
{
    // Columns are 100 per octave here: 2000 Hz and 2500 Hz lie 32 columns apart,
    // 1000 Hz and 2000 Hz 100 columns, 250 Hz and 1000 Hz 200 columns.
    run (30, [] (DisplaySnapshot& s)
    {
        setReduction (s, 250.0f, 5.0f);
        setReduction (s, 1000.0f, 8.0f);
        setReduction (s, 2000.0f, 6.0f);
        setReduction (s, 2500.0f, 4.0f);
    });

    // 2500 Hz lies 32 columns from the stronger 2000 Hz peak and shares its label. That leaves
    // three.
    EXPECT_EQ (activeLabels(), 3);
    const auto* at1k = labelNear (columnOf (1000.0f));
    const auto* at2k = labelNear (columnOf (2000.0f));
    const auto* at250 = labelNear (columnOf (250.0f));
    ASSERT_TRUE (at1k != nullptr && at2k != nullptr && at250 != nullptr);
    EXPECT_EQ (labelNear (columnOf (2500.0f)), nullptr);
    // The strongest peak is placed first and takes row 0. The 2000 Hz label, about 100 columns
    // away, moves to row 1, while 250 Hz, about 200 columns away, fits in row 0.
    EXPECT_EQ (at1k->row, 0);   // the strongest comes first
    EXPECT_EQ (at2k->row, 1);   // 100 columns from a label in row 0
    EXPECT_EQ (at250->row, 0);  // 200 columns away
}

TEST_F (SpectrumModelTest, AFifthPeakGetsNoLabel)
{
    run (30, [] (DisplaySnapshot& s)
    {
        // Five peaks two octaves apart. Only the one at 12800 Hz is weaker, and it is the one left
        // without a label.
        for (const float hz : { 50.0f, 200.0f, 800.0f, 3200.0f, 12800.0f })
            setReduction (s, hz, hz == 12800.0f ? 4.0f : 8.0f);
    });
    EXPECT_EQ (activeLabels(), 4);
    EXPECT_EQ (labelNear (columnOf (12800.0f)), nullptr);
}

TEST_F (SpectrumModelTest, LabelOfAVanishedPeakFadesAfterItsGraceTime)
{
    run (30, [] (DisplaySnapshot& s) { setReduction (s, 1000.0f, 6.0f); });
    ASSERT_EQ (activeLabels(), 1);
    // A reference into the display's label array, so each later check sees the same slot as it
    // changes.
    const auto& label = *labelNear (columnOf (1000.0f));
    const float column = label.column;

    int ticksWhileFading = 0;
    for (int k = 0; k < 400; ++k)
    {
        // The baseline fill has no reduction, so the peak vanishes from the next frame on.
        run (1, [] (DisplaySnapshot&) {});
        if (! label.active)
            break;
        // An unmatched label keeps its column and reads the decaying shown reduction there.
        EXPECT_EQ (label.column, column); // stays where it was
        EXPECT_EQ (label.value, display.shownReductionDb[(size_t) juce::roundToInt (column)]);
        // Up to 1.2 s unmatched the label stays fully opaque. After that it fades out.
        if (label.unmatchedTime > 1.2f)
            ++ticksWhileFading;
        else
            EXPECT_FLOAT_EQ (label.alpha, 1.0f);
    }
    EXPECT_FALSE (label.active);
    // 24 ticks of fading are 0.4 s.
    EXPECT_NEAR (ticksWhileFading, 24, 1); // 0.4 s from full opacity
}

TEST_F (SpectrumModelTest, LabelTextRefreshesFourTimesASecondWithTheLargestRecentValue)
{
    run (30, [] (DisplaySnapshot& s) { setReduction (s, 1000.0f, 6.0f); });
    const auto& label = *labelNear (columnOf (1000.0f));
    const juce::String sixDb = label.text;
    ASSERT_TRUE (sixDb.endsWith ("-6.0 dB"));

    // A brief rise to 9 dB shows at the next refresh, even after it has passed.
    run (3, [] (DisplaySnapshot& s) { setReduction (s, 1000.0f, 9.0f); });
    run (16, [] (DisplaySnapshot& s) { setReduction (s, 1000.0f, 6.0f); });
    // The 19 ticks span more than a quarter-second refresh. The refreshed text carries the largest
    // value since the previous refresh, -8.0 dB, rather than the current one.
    EXPECT_TRUE (label.text.endsWith ("-8.0 dB")) << label.text;
    // The frequency and note part are unchanged; only the value is refreshed.
    EXPECT_TRUE (label.text.startsWith (sixDb.upToFirstOccurrenceOf ("   -", false, false)));
}

TEST_F (SpectrumModelTest, StatusLineCountsReducingPointsAndNamesTheHoldMaximum)
{
    run (60, [] (DisplaySnapshot& s) { s.reducingBins = 133; setReduction (s, 300.0f, 0.5f); });
    // The raw 133 is shown as 130. A 0.5 dB reduction adds no "max" part to the status.
    EXPECT_EQ (display.statusText, "2048 bands analysed   130 reducing");

    run (60, [] (DisplaySnapshot& s) { s.reducingBins = 133; setReduction (s, 2500.0f, 6.5f); });
    const auto* label = labelNear (columnOf (2500.0f));
    ASSERT_NE (label, nullptr);
    const float hz = display.columnHz[(size_t) juce::roundToInt (label->textColumn)];
    // Once a peak is labelled, the status adds its held maximum and the frequency at the label's
    // text column.
    EXPECT_EQ (display.statusText, "2048 bands analysed   130 reducing   max 6.5 dB at " + frequencyToText (hz));
}

//==============================================================================
TEST_F (SpectrumModelTest, ParameterValuesRoundTripThroughTheirRanges)
{
    auto* freq = display.bandFreqParams[0];
    ASSERT_NE (freq, nullptr);
    SpectrumDisplay::setParameterValue (freq, 2500.0f);
    EXPECT_NEAR (SpectrumDisplay::getParameterValue (freq), 2500.0f, 0.5f);
    // An out-of-range value clamps to the end of the parameter's range.
    SpectrumDisplay::setParameterValue (freq, 1.0e6f);
    EXPECT_NEAR (SpectrumDisplay::getParameterValue (freq), freq->getNormalisableRange().end, 1e-3f);

    auto* mode = display.bandModeParams[3];
    // The mode parameter is stepped, so 1.7 snaps to 2.
    SpectrumDisplay::setParameterValue (mode, 1.7f);
    EXPECT_EQ (SpectrumDisplay::getParameterValue (mode), 2.0f);
}

TEST_F (SpectrumModelTest, BandModesAndTheCurveFollowTheParameters)
{
    display.setBandMode (0, 1);
    display.setBandMode (1, 2);
    display.setBandMode (2, 0);
    setPlain (ParamIDs::bandGain[0], 6.0f);
    setPlain (ParamIDs::bandGain[1], -4.0f);
    setPlain (ParamIDs::bandGain[2], 3.0f); // mode "Off"
    setPlain (ParamIDs::bandQ[0], 2.0f);
    setPlain (ParamIDs::tilt, 1.5f);
    setPlain (ParamIDs::lowcut, 80.0f);
    setPlain (ParamIDs::perceptual, 40.0f);

    EXPECT_EQ (display.getBandMode (0), 1);
    EXPECT_EQ (display.getBandMode (1), 2);
    EXPECT_EQ (display.getBandMode (2), 0);
    EXPECT_TRUE (display.isBandActive (1));
    EXPECT_FALSE (display.isBandActive (2));
    // Band 8 is past the bands, and band -1 reads as mode 0; neither fails.
    EXPECT_FALSE (display.isBandActive (8));
    EXPECT_EQ (display.getBandMode (-1), 0);

    const auto curve = display.getCurveParams();
    EXPECT_NEAR (curve.bandGain[0], 6.0f, 1e-3f);
    // Mode 2 and mode 0 bands contribute no gain to the drawn curve, whatever their gain parameter
    // holds.
    EXPECT_EQ (curve.bandGain[1], 0.0f); // bypassed bands draw flat
    EXPECT_EQ (curve.bandGain[2], 0.0f);
    EXPECT_NEAR (curve.bandQ[0], 2.0f, 1e-3f);
    EXPECT_NEAR (curve.tilt, 1.5f, 1e-3f);
    EXPECT_NEAR (curve.lowcut, 80.0f, 0.5f);
    // A perceptual value of 40 becomes an ear weight of 0.4.
    EXPECT_NEAR (curve.earWeight, 0.4f, 1e-4f);

    // The drawn curve is the one the engine applies.
    EngineParams params;
    // Checks that the display's curve parameters match the curve the processor builds for the
    // engine.
    EXPECT_FALSE (curveParamsDiffer (curve, processor.makeEngineParams (params).curve));
}

TEST_F (SpectrumModelTest, HandlesSitOnTheirValuesAndTheNearestLowerNumberWins)
{
    const auto p = display.plotArea;
    setPlain (ParamIDs::lowcut, 20.0f);
    setPlain (ParamIDs::highcut, 22000.0f);
    // At the ends of their ranges, the cut handles sit 12 px inside the plot edges so they stay
    // grabbable.
    EXPECT_EQ (display.getHandlePosition (8), juce::Point<float> (p.getX() + 12.0f, p.getCentreY()));
    EXPECT_EQ (display.getHandlePosition (9), juce::Point<float> (p.getRight() - 12.0f, p.getCentreY()));
    setPlain (ParamIDs::lowcut, 21.0f);
    // 21 Hz is drawn at its own position, even though that lies inside the 12 px inset.
    EXPECT_NEAR (display.getHandlePosition (8).x, display.frequencyToX (21.0f), 0.05f);
    EXPECT_LT (display.getHandlePosition (8).x, p.getX() + 12.0f);

    // Inactive bands are never hit.
    setPlain (ParamIDs::bandFreq[2], 1000.0f);
    setPlain (ParamIDs::bandGain[2], 6.0f);
    const auto band2 = display.getHandlePosition (2);
    EXPECT_NEAR (band2.x, display.frequencyToX (1000.0f), 0.05f);
    EXPECT_NEAR (band2.y, display.sensitivityToY (6.0f), 0.05f);
    // Band 2 has mode 0 here, so its handle is placed but never hit.
    EXPECT_EQ (display.hitTestHandle (band2), -1);

    display.setBandMode (2, 1);
    // The hit radius: 12.9 px away still hits, 13 px does not.
    EXPECT_EQ (display.hitTestHandle (band2 + juce::Point<float> (12.9f, 0.0f)), 2);
    EXPECT_EQ (display.hitTestHandle (band2 + juce::Point<float> (13.0f, 0.0f)), -1);

    // Band 5 on the same spot: band 3 (number 2) keeps the hit.
    display.setBandMode (5, 2);
    setPlain (ParamIDs::bandFreq[5], 1000.0f);
    setPlain (ParamIDs::bandGain[5], 6.0f);
    // Both handles sit at the same point, and the lower band number keeps the hit.
    EXPECT_EQ (display.hitTestHandle (band2), 2);
    EXPECT_EQ (display.hitTestHandle (display.getHandlePosition (8)), 8);
}

//==============================================================================
TEST_F (SpectrumModelTest, PeakLabelNamesASteadyResonanceRenderedByTheEngine)
{
    const double rate = 48000.0;
    const int blockSize = 800; // one display frame of audio at 48 kHz
    // At 48 kHz, a block of 800 samples is one 1/60 s frame, so each loop pass matches one display
    // tick.
    processor.prepareToPlay (rate, blockSize);

    // Channels 0 and 1 carry the signal; channels 2 and 3 are cleared once and stay silent.
    juce::AudioBuffer<float> buffer (4, blockSize); // main and sidechain, the sidechain silent
    buffer.clear();
    juce::MidiBuffer midi;
    juce::Random random (7);
    double phase = 0.0;
    // The phase step per sample for a 2500 Hz sine.
    const double increment = juce::MathConstants<double>::twoPi * 2500.0 / rate;

    // 240 blocks are 4 s of audio.
    for (int frame = 0; frame < 240; ++frame)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // Low-level noise of ±0.01 under a 0.3 sine, so the tone stands well above its
            // surroundings.
            const float noise = (random.nextFloat() * 2.0f - 1.0f) * 0.01f;
            const float sample = 0.3f * (float) std::sin (phase) + noise;
            phase += increment;
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }
        processor.processBlock (buffer, midi);
        display.updateFromSnapshot (tick);
    }

    const auto* label = labelNear (columnOf (2500.0f));
    ASSERT_NE (label, nullptr) << display.statusText;
    EXPECT_NEAR (display.columnHz[(size_t) juce::roundToInt (label->textColumn)], 2500.0f, 2500.0f * 0.02f);
    EXPECT_TRUE (label->text.contains ("D#7")) << label->text;
}

} // namespace

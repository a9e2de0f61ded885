/*
 * Checks the level meters against a real processor engine and spectrum display. Each test feeds
 * audio through the engine or writes its peak atomics directly, then calls timerCallback by hand,
 * so one tick is one meter frame. Each tick takes the engine's input and output peaks, which then
 * read zero. A louder peak raises a level at once, and otherwise the level falls 1.5 dB per tick
 * to a -90 dB floor. The held numbers update once every eight ticks, and the cut level is copied
 * from the display's smoothed reduction. The last test runs the engine on a second thread while
 * the meters read.
 */
#include "LevelMeters.h"
#include "Palette.h"
#include "PluginProcessor.h"
#include "SpectrumDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using qz::LevelMeters;

namespace
{
class LevelMetersTest : public ::testing::Test
{
protected:
    LevelMetersTest()
    {
        // The paint test's pixel positions assume the meters are exactly 92 x 380.
        display.setSize (1020, 400);
        meters.setSize (92, 380);
    }

    // One block of constant magnitude through the engine on both channels.
    void processBlock (float magnitude, int numSamples = 256)
    {
        // The two channels have opposite signs, and the tests expect the input level to read the
        // magnitude, 0.9 giving toDecibels (0.9).
        std::vector<float> left ((size_t) numSamples, magnitude), right ((size_t) numSamples, -magnitude);
        float* channels[] { left.data(), right.data() };
        processor.engine.process (channels, 2, nullptr, 0, numSamples, params);
    }

    // Ticking by hand lets the tests count frames exactly, for example ten ticks after 0 dB giving
    // -15 dB.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            meters.timerCallback();
    }

    juce::Colour pixelAt (int x, int y)
    {
        // The image starts cleared and transparent, so any pixel the meters do not paint stays
        // empty.
        juce::Image image (juce::Image::ARGB, meters.getWidth(), meters.getHeight(), true);
        {
            juce::Graphics g (image);
            meters.paint (g);
        }
        // The Graphics object is destroyed in the inner scope before the pixel is read, so all
        // drawing has finished.
        return image.getPixelAt (x, y);
    }

    QZSpectralProcessor processor;
    EngineParams params;
    // Members are built in declaration order, so the processor exists before the display and the
    // meters that take it by reference.
    qz::SpectrumDisplay display { processor };
    LevelMeters meters { processor, display };
};

TEST (LevelMetersDecibels, FloorAtMinusNinety)
{
    // The decibel value is 20·log10(x) clamped at -90, for example 0.5 → -6.0206 and 1e-6 → -120 →
    // -90. Zero, negative and NaN input all read the floor.
    const std::pair<float, float> cases[] {
        { 1.0f, 0.0f }, { 0.5f, -6.0206f }, { 1.5f, 3.5218f }, { 1.0e-4f, -80.0f },
        { 1.0e-6f, -90.0f }, { 0.0f, -90.0f }, { -1.0f, -90.0f }, { std::nanf (""), -90.0f },
    };
    for (const auto& [x, db] : cases)
        EXPECT_NEAR (LevelMeters::toDecibels (x), db, 1e-3f) << x;
}

TEST (LevelMetersNumbers, ReductionWithOneDecimalLevelsWholeOrMinusInfinity)
{
    // A reduction shows one decimal. A level is rounded to a whole number, and any level at or
    // below -89 shows "-inf": -89.0 gives "-inf", while -88.6 rounds to "-89". Halves round
    // upward, so -2.5 gives "-2".
    const std::tuple<float, bool, const char*> cases[] {
        { 3.5f, true, "3.5" }, { 30.0f, true, "30.0" }, { 0.0f, true, "0.0" },
        { -89.4f, false, "-inf" }, { -89.0f, false, "-inf" }, { -88.6f, false, "-89" },
        { -6.02f, false, "-6" }, { 3.52f, false, "4" }, { -2.5f, false, "-2" },
    };
    for (const auto& [db, isReduction, text] : cases)
        EXPECT_EQ (LevelMeters::heldNumberText (db, isReduction), juce::String (text)) << db;
}

TEST_F (LevelMetersTest, LevelsRiseAtOnceAndFallOnePointFiveDecibelsPerTick)
{
    processor.engine.inputPeak = 1.0f;
    processor.engine.outputPeak = 0.5f;
    tick();
    EXPECT_FLOAT_EQ (meters.inputLevelDb, 0.0f);
    EXPECT_NEAR (meters.outputLevelDb, -6.0206f, 1e-3f);
    EXPECT_EQ (processor.engine.inputPeak.load(), 0.0f); // taken
    EXPECT_EQ (processor.engine.outputPeak.load(), 0.0f);

    // Ten ticks at 1.5 dB each take the input from 0 to -15 dB.
    tick (10);
    EXPECT_NEAR (meters.inputLevelDb, -15.0f, 1e-3f);

    // A peak of 0.1 is -20 dB, below -16.5, so it does not stop the fall.
    processor.engine.inputPeak = 0.1f; // -20 dB, below the falling level
    tick();
    EXPECT_NEAR (meters.inputLevelDb, -16.5f, 1e-3f);

    // Sixty more ticks would take the level 90 dB lower, so both levels clamp at the floor.
    tick (60);
    EXPECT_EQ (meters.inputLevelDb, -90.0f);
    EXPECT_EQ (meters.outputLevelDb, -90.0f);
}

TEST_F (LevelMetersTest, HeldNumbersShowTheLargestLevelOfEachEightTicks)
{
    display.smoothedMaxReduction = 30.0f;
    // The peak arrives on tick 3, but the held numbers stay at their starting values until the
    // window closes on tick 8.
    for (int i = 1; i <= 7; ++i)
    {
        if (i == 3)
            processor.engine.inputPeak = 0.5f;
        tick();
        EXPECT_EQ (meters.inputHeldDb, -90.0f) << i;
        EXPECT_EQ (meters.cutHeldDb, 0.0f) << i;
    }
    EXPECT_EQ (meters.cutLevelDb, 30.0f); // the display's value, no ballistics of its own

    tick();
    // The held value is the loudest level in the window, which is the -6.02 dB reached on tick 3.
    EXPECT_NEAR (meters.inputHeldDb, -6.0206f, 1e-3f);
    EXPECT_EQ (meters.cutHeldDb, 30.0f);

    display.smoothedMaxReduction = 2.0f;
    tick (7);
    EXPECT_NEAR (meters.inputHeldDb, -6.0206f, 1e-3f);
    tick();
    // Tick 9 is six ticks after tick 3, so its level is -6.02 - 9 dB, and that is the loudest
    // level of ticks 9–16.
    EXPECT_NEAR (meters.inputHeldDb, -6.0206f - 6.0f * 1.5f, 1e-3f); // the first tick of the second window
    EXPECT_EQ (meters.cutHeldDb, 2.0f);
}

TEST_F (LevelMetersTest, EveryBlockBetweenTwoTicksCounts)
{
    // Of the blocks between two ticks the loudest shows, wherever it falls.
    processBlock (0.2f);
    // The engine keeps the largest peak of all blocks since the last tick, so 0.9 wins over the
    // quieter blocks around it.
    processBlock (0.9f);
    processBlock (0.4f);
    tick();
    EXPECT_NEAR (meters.inputLevelDb, LevelMeters::toDecibels (0.9f), 1e-4f);

    // After a tick a quieter block is not hidden by the louder one before it.
    processBlock (0.5f);
    // Without this reset the level would still be falling from 0.9 (about -2.4 dB), above 0.5's
    // -6.02 dB, and the new peak would not show.
    meters.inputLevelDb = -90.0f;
    tick();
    EXPECT_NEAR (meters.inputLevelDb, LevelMeters::toDecibels (0.5f), 1e-4f);
}

TEST_F (LevelMetersTest, SilenceReadsAsTheFloor)
{
    processor.engine.inputPeak = 1.0f;
    processor.engine.outputPeak = 1.0f;
    tick();
    // -90 dB after 60 ticks, then a whole hold window at the floor.
    for (int i = 0; i < 72; ++i)
    {
        processBlock (0.0f);
        tick();
    }
    EXPECT_EQ (meters.inputLevelDb, -90.0f);
    EXPECT_EQ (meters.outputLevelDb, -90.0f);
    EXPECT_EQ (LevelMeters::heldNumberText (meters.inputHeldDb, false), "-inf");
    EXPECT_EQ (LevelMeters::heldNumberText (meters.outputHeldDb, false), "-inf");
}

TEST_F (LevelMetersTest, PaintShowsTheClipCapAndAFullReductionBar)
{
    // 92 x 380: bars 7 pixels wide centred at x 19.3, 46 and 72.7, from y 26 to 350.
    const juce::Colour clipCap (0xffff5a4a), trough (0xff111316);

    // At 0 dB the clip cap at y 27 stays unlit, and only a level above 0 dB (1.5 → +3.52 dB)
    // paints it.
    meters.inputLevelDb = 0.0f;
    EXPECT_EQ (pixelAt (19, 27), trough);
    EXPECT_NE (pixelAt (19, 60), trough); // filled from about y 55 down

    meters.inputLevelDb = LevelMeters::toDecibels (1.5f);
    EXPECT_EQ (pixelAt (19, 27), clipCap);

    meters.cutLevelDb = 0.0f;
    EXPECT_EQ (pixelAt (46, 340), trough);
    meters.cutLevelDb = 30.0f;
    const auto cut = pixelAt (46, 340);
    // A full cut bar is the accent colour at alpha 0xe6 blended over the trough. A tolerance of 2
    // per channel allows for the rounding in the blend.
    const auto expected = trough.overlaidWith (qz::Palette::accent.withAlpha ((juce::uint8) 0xe6));
    EXPECT_NEAR (cut.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (cut.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (cut.getBlue(), expected.getBlue(), 2);

    meters.outputLevelDb = -90.0f;
    EXPECT_EQ (pixelAt (72, 349), trough);
}

TEST_F (LevelMetersTest, ReadsPeaksWhileTheEngineRunsOnAnotherThread)
{
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        // A fixed seed makes the random magnitudes the same on every run, and every magnitude
        // stays at or below 0.9.
        juce::Random random (3);
        while (! stop.load())
            processBlock (0.9f * random.nextFloat(), 64);
    });

    const float loudest = LevelMeters::toDecibels (0.9f);
    for (int i = 0; i < 300; ++i)
    {
        tick();
        // The display reads its snapshot in the same loop, so its reads also meet the running
        // engine.
        display.updateFromSnapshot (1.0f / 60.0f);
        // No tick may read above 0.9's decibels. A higher reading would mean a peak that was taken
        // while only half written.
        ASSERT_LE (meters.inputLevelDb, loudest + 1e-4f);
        std::this_thread::yield();
    }
    stop = true;
    audio.join();

    // This tick takes whatever peak the last threaded blocks left, so the next check sees only the
    // 0.6 block.
    tick(); // drains what the last blocks left
    processBlock (0.6f);
    meters.inputLevelDb = -90.0f;
    tick();
    EXPECT_NEAR (meters.inputLevelDb, LevelMeters::toDecibels (0.6f), 1e-4f);
}

} // namespace

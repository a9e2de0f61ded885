#include "AllocationCounter.h"
#include "LockCounter.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

// The audio thread's rules, shown on the processor as the host calls it:
// processBlock allocates nothing and takes no blocking lock, at every quality
// and at 48 and 192 kHz, with the sidechain on and off, while the editor's
// side reads the display and the meters on another thread.
namespace
{
void* volatile sink = nullptr;

TEST (LockCounter, SeesBlockingLocksOnThisThreadOnly)
{
    std::mutex mutex;
    juce::CriticalSection criticalSection;
    juce::SpinLock spinLock;

    ScopedLockCounter counter;
    mutex.lock();
    mutex.unlock();
    criticalSection.enter();
    criticalSection.exit();
    if (spinLock.tryEnter())
        spinLock.exit();
    EXPECT_EQ (counter.count(), 2) << "a mutex and a critical section; the try-lock waits for nothing";

    std::thread other ([&] { const std::lock_guard<std::mutex> lock (mutex); sink = &mutex; });
    other.join();
    EXPECT_LE (counter.count(), 4) << "thread start-up may lock here; the other thread's lock must not count";
}

struct AuditCase
{
    double rate;
    int quality;
    bool sidechain;
};

void PrintTo (const AuditCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, quality " << c.quality << ", sidechain " << (c.sidechain ? "on" : "off");
}

class AudioThreadAudit : public ::testing::TestWithParam<AuditCase>
{
protected:
    static void SetUpTestSuite() { juce = new juce::ScopedJuceInitialiser_GUI(); }
    static void TearDownTestSuite() { delete juce; }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    static juce::ScopedJuceInitialiser_GUI* juce;
    std::unique_ptr<QZSpectralProcessor> processor = std::make_unique<QZSpectralProcessor>();
};

juce::ScopedJuceInitialiser_GUI* AudioThreadAudit::juce = nullptr;

TEST_P (AudioThreadAudit, ProcessBlockNeitherAllocatesNorLocksWhileTheEditorReads)
{
    const auto [rate, quality, sidechain] = GetParam();
    set (ParamIDs::quality, (float) quality);
    set (ParamIDs::sidechain, sidechain ? 1.0f : 0.0f);
    set (ParamIDs::stereo, 2.0f);
    set (ParamIDs::bandMode[2], 1.0f);
    set (ParamIDs::bandGain[2], 6.0f);
    processor->prepareToPlay (rate, 480);

    // Stereo in and out and a stereo sidechain, as the processor's default buses.
    constexpr int blockSize = 480;
    const int numBlocks = 4 * processor->engine.hopSize / blockSize + 2;
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;

    std::atomic<bool> stop { false };
    std::atomic<int> snapshotsRead { 0 };
    std::atomic<bool> peaksSeen { false };
    auto snapshot = std::make_unique<DisplaySnapshot>();

    std::thread editor ([&]
    {
        while (! stop.load())
        {
            if (processor->engine.copyDisplaySnapshot (*snapshot))
                ++snapshotsRead;

            if (processor->engine.inputPeak.exchange (0.0f) > 0.0f && processor->engine.outputPeak.exchange (0.0f) > 0.0f)
                peaksSeen = true;

            // Often, but not so often that every publication finds the lock taken.
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    long allocations = 0, locks = 0;
    std::thread audio ([&]
    {
        juce::Random random (7);
        ScopedAllocationCounter allocationCounter;
        ScopedLockCounter lockCounter;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f)
                                            + 0.3f * (float) std::sin (0.05 * (c + 1) * (b * blockSize + i)));

            processor->processBlock (buffer, midi);
        }

        allocations = allocationCounter.count();
        locks = lockCounter.count();
    });

    audio.join();
    // Let the reader catch up with the last publication before it stops.
    for (int wait = 0; wait < 1000 && (snapshotsRead.load() == 0 || ! peaksSeen.load()); ++wait)
        juce::Thread::sleep (1);
    stop = true;
    editor.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_GT (snapshotsRead.load(), 0);
    EXPECT_TRUE (peaksSeen.load());
}

INSTANTIATE_TEST_SUITE_P (RatesQualitiesSidechain, AudioThreadAudit, ::testing::ValuesIn ([] {
    std::vector<AuditCase> cases;
    for (double rate : { 48000.0, 192000.0 })
        for (int quality = 0; quality < numQualities; ++quality)
            for (bool sidechain : { false, true })
                cases.push_back ({ rate, quality, sidechain });
    return cases;
}()));
} // namespace

#include "EditorCommand.h"

// With JUCE's X declarations on Linux, for its quiet X error handler.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "HostError.h"
#include "HostedPlugin.h"

#include <malloc.h>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Time for the message loop between the steps: the plug-in's window is
// embedded, laid out and painted through it.
constexpr int openMs = 40, resizeMs = 15, closeMs = 20;

struct Size
{
    int width = 0, height = 0;
    bool operator== (const Size& other) const { return width == other.width && height == other.height; }
};

// Where a user drags the window: both limits, past both, off 5:3 either way,
// and back to the default.
const Size requestedSizes[] = { { 840, 504 }, { 2400, 1440 }, { 100, 100 }, { 5000, 3000 },
                                { 1500, 700 }, { 1000, 800 },  { 1200, 720 } };

juce::var toJson (Size size)
{
    return juce::Array<juce::var> { size.width, size.height };
}

// Where the platforms differ: the window system's quirks and the heap's counters.
#if JUCE_WINDOWS
void ignoreWindowSystemErrors() {}
void detachEmbeddedWindows (juce::Component&) {}

// Bytes allocated and not yet freed: every block of the C runtime's heap in
// use, where the host, the plug-in and their images allocate. The heap stays
// locked while it is walked, so other threads cannot change it under the walk.
juce::int64 heapInUse()
{
    const auto heap = (HANDLE) _get_heap_handle();
    PROCESS_HEAP_ENTRY entry {};
    juce::int64 bytes = 0;

    HeapLock (heap);

    while (HeapWalk (heap, &entry))
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0)
            bytes += (juce::int64) entry.cbData;

    HeapUnlock (heap);
    return bytes;
}
#else
// A JUCE application quietly ignores X errors; this host is not one, so Xlib's
// default handler would end it at the first error. On a virtual display
// without a window manager every new window sets a property whose atom nobody
// has created (JUCE looks WM_PROTOCOLS up only if it exists).
void ignoreWindowSystemErrors()
{
    juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
}

// JUCE's XEmbedComponent answers a move of the embedded window with a
// callAsync that holds a raw pointer to itself, so deleting it while such a
// call is queued leaves that call dangling. Detached first, it takes no more
// events, and the calls already queued run before a close posted after this.
// Deleting the plug-in's window detaches it too, as its first step.
void detachEmbeddedWindows (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (child))
            embedded->removeClient();
}

// Bytes allocated and not yet freed: glibc's arenas' blocks in use, and every
// block large enough to be mapped on its own (images).
juce::int64 heapInUse()
{
    const auto info = mallinfo2();
    return (juce::int64) (info.uordblks + info.hblkhd);
}
#endif

// The host's desktop: JUCE finds no display without one.
void requireDesktop()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        throw HostError ("editor-cycle needs a desktop (on Linux, run it under xvfb-run -a)");

    ignoreWindowSystemErrors();
}

// Plays the DAW's audio thread at about real time: noise under two tones, so
// the editor's display and meters have something to show.
class AudioThread
{
public:
    AudioThread (HostedPlugin& p, int numChannels) : plugin (p), block (numChannels, blockSize) {}
    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;

        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<juce::int64> nonFiniteSamples { 0 };

private:
    void run()
    {
        juce::Random random (1);

        for (juce::int64 position = 0; running; position += blockSize)
        {
            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto t = (double) (position + i) / sampleRate;
                    block.setSample (c, i, 0.1f * (random.nextFloat() - 0.5f)
                                           + 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)
                                           + 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 3150.0 * t));
                }

            plugin.process (block);

            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                        ++nonFiniteSamples;

            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    HostedPlugin& plugin;
    juce::AudioBuffer<float> block;
    std::atomic<bool> running { true };
    std::thread thread { [this] { run(); } };
};

// The window a DAW puts a plug-in's editor in; closing it deletes the editor.
class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("editor-cycle", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setContentOwned (editor, true);
        setVisible (true);
    }
};

// The size the plug-in keeps in its own state inside the host's chunk: its
// editor writes it back as it is resized, and the next one opens at it.
Size savedEditorSize (HostedPlugin& plugin)
{
    const auto chunk = plugin.getState();
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock own;

    if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
        throw HostError ("the host's state chunk holds no plug-in state");

    const auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());

    if (xml == nullptr)
        throw HostError ("the plug-in's state is not JUCE binary XML");

    return { xml->getIntAttribute ("uiWidth"), xml->getIntAttribute ("uiHeight") };
}

// Lets the message loop run, then waits until everything posted so far has
// been handled.
void letMessagesRun (int milliseconds)
{
    juce::Thread::sleep (milliseconds);
    callOnMessageThread ([] {});
}

struct SizeRecord
{
    Size window, saved;
    int times = 0;
    bool sameEachTime = true;
};

struct CycleResults
{
    std::vector<SizeRecord> sizes = std::vector<SizeRecord> (std::size (requestedSizes));
    Size lastTaken;
    int audioBlocks = 0, editorsLeftActive = 0, reopenedAtAnotherSize = 0;
    juce::int64 nonFiniteSamples = 0;
};

// Waits until the audio thread has played two more blocks, so that every
// editor is open while audio runs, however the threads are scheduled.
void letAudioPlay (const AudioThread& audio)
{
    const auto until = audio.blocks.load() + 2;

    while (audio.blocks.load() < until)
        juce::Thread::sleep (1);
}

void openResizeAndClose (HostedPlugin& plugin, const AudioThread& audio, int cycle, CycleResults& results)
{
    std::unique_ptr<EditorWindow> window;
    juce::AudioProcessorEditor* editor = nullptr;

    callOnMessageThread ([&]
    {
        editor = plugin.getInstance().createEditorIfNeeded();

        if (editor == nullptr)
            throw HostError ("the plug-in gave no editor");

        window = std::make_unique<EditorWindow> (editor);
    });

    letMessagesRun (openMs);
    letAudioPlay (audio);

    // One size per cycle, in turn: each is visited again and again without
    // every cycle painting the largest; and each editor opens at the size the
    // one before it was left at.
    const auto index = (size_t) cycle % std::size (requestedSizes);
    Size opened, taken;

    callOnMessageThread ([&]
    {
        opened = { editor->getWidth(), editor->getHeight() };
        editor->setSize (requestedSizes[index].width, requestedSizes[index].height);
        taken = { editor->getWidth(), editor->getHeight() };
    });

    letMessagesRun (resizeMs);
    callOnMessageThread ([&] { detachEmbeddedWindows (*editor); });
    callOnMessageThread ([&]
    {
        window.reset();
        results.editorsLeftActive += plugin.getInstance().getActiveEditor() != nullptr ? 1 : 0;
    });

    letMessagesRun (closeMs);
    const auto saved = savedEditorSize (plugin);
    auto& record = results.sizes[index];

    if (record.times++ == 0)
    {
        record.window = taken;
        record.saved = saved;
    }

    record.sameEachTime = record.sameEachTime && record.window == taken && record.saved == saved;
    results.reopenedAtAnotherSize += cycle > 0 && ! (opened == results.lastTaken) ? 1 : 0;
    results.lastTaken = taken;
}

// Loads the plug-in, cycles its editor while audio runs, and unloads it.
CycleResults runCycles (const juce::File& bundle, int cycles)
{
    CycleResults results;
    HostedPlugin plugin (bundle);
    plugin.prepare (sampleRate, blockSize);

    int numChannels = 0;
    bool hasEditor = false;

    callOnMessageThread ([&]
    {
        auto& instance = plugin.getInstance();
        numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        hasEditor = instance.hasEditor();
    });

    if (! hasEditor)
        throw HostError ("the plug-in has no editor");

    AudioThread audio (plugin, numChannels);

    for (int cycle = 0; cycle < cycles; ++cycle)
        openResizeAndClose (plugin, audio, cycle, results);

    audio.stop();
    results.audioBlocks = audio.blocks.load();
    results.nonFiniteSamples = audio.nonFiniteSamples.load();
    return results;
}
} // namespace

juce::var runEditorCycles (const juce::File& bundle, int cycles)
{
    callOnMessageThread (requireDesktop);

    // JUCE's leak detector counts what is still alive when the plug-in has
    // shut down; in a release build it is compiled out, so the heap is
    // counted instead. A first load with one cycle puts what stays for the
    // whole process (the loaded module, window system connections, locale
    // data) into the baseline; after the second load is unloaded, anything its
    // cycles left behind shows above it.
    runCycles (bundle, 1);
    letMessagesRun (closeMs);
    int hostWindowsBefore = 0, hostWindowsAfter = 0;
    callOnMessageThread ([&] { hostWindowsBefore = juce::Desktop::getInstance().getNumComponents(); });
    const auto heapBefore = heapInUse();

    const auto results = runCycles (bundle, cycles);

    letMessagesRun (closeMs);
    const auto heapAfter = heapInUse();
    callOnMessageThread ([&] { hostWindowsAfter = juce::Desktop::getInstance().getNumComponents(); });

    juce::Array<juce::var> sizes;

    for (size_t i = 0; i < results.sizes.size(); ++i)
    {
        auto* size = new juce::DynamicObject();
        size->setProperty ("requested", toJson (requestedSizes[i]));
        size->setProperty ("window", toJson (results.sizes[i].window));
        size->setProperty ("saved", toJson (results.sizes[i].saved));
        size->setProperty ("times", results.sizes[i].times);
        size->setProperty ("sameEachTime", results.sizes[i].sameEachTime);
        sizes.add (juce::var (size));
    }

    auto* object = new juce::DynamicObject();
    object->setProperty ("command", "editor-cycle");
    object->setProperty ("cycles", cycles);
    object->setProperty ("audioBlocks", results.audioBlocks);
    object->setProperty ("nonFiniteSamples", results.nonFiniteSamples);
    object->setProperty ("sizes", sizes);
    object->setProperty ("reopenedAtAnotherSize", results.reopenedAtAnotherSize);
    object->setProperty ("editorsLeftActive", results.editorsLeftActive);
    object->setProperty ("hostWindowsBefore", hostWindowsBefore);
    object->setProperty ("hostWindowsAfter", hostWindowsAfter);
    object->setProperty ("heapLeftAfterUnloadBytes", heapAfter - heapBefore);
    return juce::var (object);
}

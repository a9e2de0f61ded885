/*
 * Loads a VST3 bundle into a JUCE plug-in instance and wraps the calls a DAW makes on it. Setup,
 * parameter, state and layout calls go through callOnMessageThread, which blocks until the message
 * thread has run them and carries their exceptions back; process() runs on the caller's own
 * thread. Latency is read from two places, the host instance and the plug-in's VST3 audio
 * processor interface. waitForHostLatency polls until the two agree, which both prepare and
 * waitForLatencyChange rely on.
 */
#include "HostedPlugin.h"

#include "HostError.h"
#include "Vst3Bundle.h"
#include "Vst3ParameterId.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

// callFunctionOnMessageThread takes a plain function pointer and a void*, so the lambda must
// capture nothing, and Call carries both the function and a slot for the exception. Exceptions are
// caught on the message thread and rethrown here, so a HostError reaches the caller.
void callOnMessageThread (const std::function<void()>& fn)
{
    struct Call
    {
        const std::function<void()>* fn;
        std::exception_ptr error;
    } call { &fn, {} };

    juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* data) -> void*
    {
        auto& c = *static_cast<Call*> (data);

        try
        {
            (*c.fn)();
        }
        catch (...)
        {
            c.error = std::current_exception();
        }

        return nullptr;
    }, &call);

    if (call.error != nullptr)
        std::rethrow_exception (call.error);
}

namespace
{
    // The visitor's VST3 hook only sets the pointer for a VST3 client, so any other instance
    // yields null.
    Steinberg::Vst::IComponent* findComponent (juce::AudioPluginInstance& instance)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;

        instance.getExtensions (visitor);
        return visitor.component;
    }
}

HostedPlugin::HostedPlugin (const juce::File& bundle)
{
    if (! bundle.exists())
        throw HostError ("plug-in bundle not found: " + bundle.getFullPathName().toStdString());

    callOnMessageThread ([&]
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, vst3FileToLoad (bundle).getFullPathName());

        if (found.isEmpty())
            throw HostError ("not a loadable VST3 plug-in: " + bundle.getFullPathName().toStdString());

        // When a bundle holds several plug-in types, the first one found is used.
        description = *found.getFirst();
        juce::String error;
        // Created at 48000 Hz with 512-sample blocks; prepare() later activates it at the real
        // rate and block size.
        instance = format.createInstanceFromDescription (description, 48000.0, 512, error);

        if (instance == nullptr)
            throw HostError ("the plug-in could not be created: " + error.toStdString());
    });
}

HostedPlugin::~HostedPlugin()
{
    // Resources are released before the instance is destroyed, and both happen on the message
    // thread like the rest of its setup.
    callOnMessageThread ([&]
    {
        if (instance != nullptr)
            instance->releaseResources();

        instance.reset();
    });
}

juce::String HostedPlugin::getParameterId (const juce::AudioProcessorParameter& parameter)
{
    // Hosted parameters give their ID text; any other parameter falls back to its index written in
    // decimal.
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();

    return juce::String (parameter.getParameterIndex());
}

juce::AudioProcessorParameter& HostedPlugin::findParameter (const juce::String& id) const
{
    // An all-digit ID is taken as the host's number. Any other ID is first converted with
    // vst3ParameterIdFor, so both forms are compared against getParameterId's result.
    const auto wanted = id.containsOnly ("0123456789") ? id : vst3ParameterIdFor (id);

    for (auto* parameter : instance->getParameters())
        if (getParameterId (*parameter) == wanted)
            return *parameter;

    throw HostError ("the plug-in has no parameter with the ID \"" + id.toStdString() + "\"");
}

void HostedPlugin::setValue (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    callOnMessageThread ([&] { parameter.setValueNotifyingHost (normalisedValue); });
}

float HostedPlugin::setValueFromText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    float value = 0.0f;

    callOnMessageThread ([&]
    {
        // The plug-in's own text parsing chooses the value, and that value is returned so the
        // caller can report what the text became.
        value = parameter.getValueForText (text);
        parameter.setValueNotifyingHost (value);
    });

    return value;
}

void HostedPlugin::setProgram (int index)
{
    callOnMessageThread ([&]
    {
        // An out-of-range index throws HostError on the message thread, and callOnMessageThread
        // rethrows it to the caller.
        if (index < 0 || index >= instance->getNumPrograms())
            throw HostError ("program " + std::to_string (index) + " is out of range (the plug-in has "
                             + std::to_string (instance->getNumPrograms()) + ")");

        instance->setCurrentProgram (index);
    });
}

bool HostedPlugin::setBusesLayout (const juce::AudioProcessor::BusesLayout& layout)
{
    bool accepted = false;
    callOnMessageThread ([&] { accepted = instance->setBusesLayout (layout); });
    return accepted;
}

bool HostedPlugin::supportsLayout (const juce::AudioProcessor::BusesLayout& layout)
{
    bool supported = false;
    callOnMessageThread ([&] { supported = instance->checkBusesLayoutSupported (layout); });
    return supported;
}

int HostedPlugin::prepare (double sampleRate, int maximumBlockSize)
{
    // JUCE's host skips a prepare at an unchanged rate and block size;
    // releasing first makes every call activate the plug-in again.
    callOnMessageThread ([&]
    {
        instance->releaseResources();
        instance->prepareToPlay (sampleRate, maximumBlockSize);
    });

    // The predicate accepts any latency, so this only waits, for up to 10 s, until the host's
    // figure equals the plug-in's.
    const auto wait = waitForHostLatency ([] (int) { return true; }, 10000);

    if (! wait.settled)
        throw HostError ("the host never received the plug-in's latency report");

    return wait.latency;
}

void HostedPlugin::release()
{
    callOnMessageThread ([&] { instance->releaseResources(); });
}

// Returns 0 when no VST3 component or audio processor is reachable, which cannot be told apart
// from a real latency of zero.
int HostedPlugin::getPluginLatency() const
{
    auto* component = findComponent (*instance);

    if (component == nullptr)
        return 0;

    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    if (component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**) &processor) != Steinberg::kResultOk
        || processor == nullptr)
        return 0;

    const auto latency = (int) processor->getLatencySamples();
    // queryInterface handed out a counted reference, so it is released once the value has been
    // read.
    processor->release();
    return latency;
}

// The plug-in reports a new latency through restartComponent, which the host
// handles on its message thread; the main thread runs that loop meanwhile.
HostedPlugin::LatencyWait HostedPlugin::waitForHostLatency (const std::function<bool (int)>& isWanted, int timeLimitMs)
{
    LatencyWait result;
    const auto start = juce::Time::getMillisecondCounter();

    // Both latencies are read in one message-thread call, so they come from the same moment. The 2
    // ms sleep leaves the message thread free to handle the plug-in's restartComponent between
    // polls. At the time limit the last readings are returned, with settled false.
    for (;;)
    {
        int pluginLatency = 0;
        callOnMessageThread ([&]
        {
            result.latency = instance->getLatencySamples();
            pluginLatency = getPluginLatency();
        });

        result.waitedMs = (int) (juce::Time::getMillisecondCounter() - start);
        result.settled = isWanted (pluginLatency) && result.latency == pluginLatency;

        if (result.settled || result.waitedMs >= timeLimitMs)
            return result;

        juce::Thread::sleep (2);
    }
}

HostedPlugin::LatencyWait HostedPlugin::waitForLatencyChange (int before, int timeLimitMs)
{
    // With before = 0, a plug-in that reports 256 while the host still shows 0 keeps the wait
    // going until the host also shows 256.
    return waitForHostLatency ([before] (int latency) { return latency != before; }, timeLimitMs);
}

juce::MemoryBlock HostedPlugin::getState()
{
    juce::MemoryBlock state;
    callOnMessageThread ([&] { instance->getStateInformation (state); });
    return state;
}

void HostedPlugin::setState (const juce::MemoryBlock& state)
{
    callOnMessageThread ([&] { instance->setStateInformation (state.getData(), (int) state.getSize()); });
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    // Cleared before each block so MIDI the plug-in wrote into the buffer during the last block is
    // not fed back into the next one.
    midi.clear();
    instance->processBlock (buffer, midi);
}

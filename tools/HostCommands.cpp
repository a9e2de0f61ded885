/*
 * Runs the host tool's commands against a plug-in bundle. Storm, instances and editor-cycle are
 * handed to their own runners; every other command loads one HostedPlugin and then describes it,
 * renders a file through it, measures a latency change, or falls through to params. Each command
 * returns a juce::var object for the report. applySetup is the shared first step: it loads a state
 * file, selects a program, then applies parameter settings in the order given. saveStateIfAsked
 * then writes the host's chunk after the work. Reads of parameters, programs and instance flags go
 * through callOnMessageThread.
 */
#include "HostCommands.h"

#include "AudioFiles.h"
#include "EditorCommand.h"
#include "HostError.h"
#include "HostedPlugin.h"
#include "StormCommand.h"

namespace
{
    using Layout = juce::AudioProcessor::BusesLayout;
    using juce::AudioChannelSet;

    // Builds a var object from name and value pairs; a repeated name keeps the last value, as
    // setProperty replaces.
    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* object = new juce::DynamicObject();

        for (const auto& [name, value] : properties)
            object->setProperty (name, value);

        return juce::var (object);
    }

    // Disabled is checked first; any set that is neither mono nor stereo is given by its size, so
    // LCR reads "3 channels".
    juce::String describeChannelSet (const AudioChannelSet& set)
    {
        if (set.isDisabled())                   return "disabled";
        if (set == AudioChannelSet::mono())     return "mono";
        if (set == AudioChannelSet::stereo())   return "stereo";
        return juce::String (set.size()) + " channels";
    }

    // The layout always has two input buses, main at index 0 and sidechain at index 1, plus one
    // output. describeLayouts and render depend on that order.
    Layout makeLayout (const AudioChannelSet& input, const AudioChannelSet& output, const AudioChannelSet& sidechain)
    {
        Layout layout;
        layout.inputBuses.add (input);
        layout.inputBuses.add (sidechain);
        layout.outputBuses.add (output);
        return layout;
    }

    //==============================================================================
    juce::var describeBuses (juce::AudioPluginInstance& instance)
    {
        juce::Array<juce::var> buses;

        // Inputs first, then outputs; each bus is reported with its default layout, not its
        // current one.
        for (const auto isInput : { true, false })
        {
            for (int i = 0; i < instance.getBusCount (isInput); ++i)
            {
                auto* bus = instance.getBus (isInput, i);
                buses.add (makeObject ({ { "direction", isInput ? "input" : "output" },
                                         { "index", i },
                                         { "name", bus->getName() },
                                         { "defaultLayout", describeChannelSet (bus->getDefaultLayout()) },
                                         { "enabledByDefault", bus->isEnabledByDefault() } }));
            }
        }

        return buses;
    }

    juce::var describeLayouts (HostedPlugin& plugin)
    {
        const auto mono = AudioChannelSet::mono(), stereo = AudioChannelSet::stereo();
        const auto disabled = AudioChannelSet::disabled(), threeChannels = AudioChannelSet::createLCR();

        // The layouts a DAW offers a two-bus effect with a sidechain, the
        // plausible ones and a few it should refuse.
        const Layout candidates[] = {
            makeLayout (mono, mono, disabled),     makeLayout (mono, mono, mono),     makeLayout (mono, mono, stereo),
            makeLayout (stereo, stereo, disabled), makeLayout (stereo, stereo, mono), makeLayout (stereo, stereo, stereo),
            makeLayout (mono, stereo, stereo),     makeLayout (stereo, mono, stereo), makeLayout (stereo, stereo, threeChannels),
            makeLayout (threeChannels, threeChannels, disabled)
        };

        juce::Array<juce::var> layouts;

        // Each candidate is only asked about through supportsLayout; nothing here applies it.
        for (const auto& layout : candidates)
            layouts.add (makeObject ({ { "input", describeChannelSet (layout.getChannelSet (true, 0)) },
                                       { "output", describeChannelSet (layout.getChannelSet (false, 0)) },
                                       { "sidechain", describeChannelSet (layout.getChannelSet (true, 1)) },
                                       { "supported", plugin.supportsLayout (layout) } }));

        return layouts;
    }

    // withValues picks current value and text (for params) or the fixed metadata and defaults (for
    // describe); 1024 is the maximum string length passed to getName and getText.
    juce::var describeParameters (HostedPlugin& plugin, bool withValues)
    {
        juce::Array<juce::var> parameters;

        callOnMessageThread ([&]
        {
            for (auto* parameter : plugin.getInstance().getParameters())
            {
                auto* object = new juce::DynamicObject();
                object->setProperty ("index", parameter->getParameterIndex());
                object->setProperty ("id", HostedPlugin::getParameterId (*parameter));
                object->setProperty ("name", parameter->getName (1024));

                if (withValues)
                {
                    object->setProperty ("value", parameter->getValue());
                    object->setProperty ("text", parameter->getText (parameter->getValue(), 1024));
                }
                else
                {
                    object->setProperty ("label", parameter->getLabel());
                    object->setProperty ("defaultValue", parameter->getDefaultValue());
                    object->setProperty ("defaultText", parameter->getText (parameter->getDefaultValue(), 1024));
                    object->setProperty ("numSteps", parameter->getNumSteps());
                    object->setProperty ("automatable", parameter->isAutomatable());
                }

                parameters.add (juce::var (object));
            }
        });

        return parameters;
    }

    juce::var describePrograms (HostedPlugin& plugin)
    {
        juce::Array<juce::var> programs;

        callOnMessageThread ([&]
        {
            auto& instance = plugin.getInstance();

            // Program names in index order; an empty array if the plug-in reports no programs.
            for (int i = 0; i < instance.getNumPrograms(); ++i)
                programs.add (instance.getProgramName (i));
        });

        return programs;
    }

    // Each quality at each common rate: set "quality" by its parameter,
    // activate, and read what the host is told once the report has arrived.
    juce::var describeLatencies (HostedPlugin& plugin)
    {
        juce::Array<juce::var> latencies;
        auto& quality = plugin.findParameter ("quality");
        const auto numQualities = quality.getNumSteps();

        for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            for (int index = 0; index < numQualities; ++index)
            {
                // Step index to normalised value: with 4 steps, the values are 0, 1/3, 2/3 and 1.
                // jmax keeps one step from dividing by zero, giving 0.
                const auto value = (float) index / (float) juce::jmax (1, numQualities - 1);
                // Released before the change so that the next prepare reports the latency for this
                // quality at this rate.
                plugin.release();
                plugin.setValue (quality, value);
                const auto samples = plugin.prepare (rate, 512);

                juce::String name;
                // The name is the parameter's text for this value, read on the message thread.
                callOnMessageThread ([&] { name = quality.getText (value, 1024); });

                latencies.add (makeObject ({ { "sampleRate", rate },
                                             { "quality", name },
                                             { "qualityIndex", index },
                                             { "samples", samples } }));
            }
        }

        // Leaves the plug-in released with quality back at its default, so describe ends without
        // changing that setting.
        plugin.release();
        plugin.setValue (quality, quality.getDefaultValue());
        return latencies;
    }

    juce::var describe (HostedPlugin& plugin)
    {
        // Description fields come from the loaded description and need no message-thread call.
        const auto& description = plugin.getDescription();
        auto* object = new juce::DynamicObject();
        object->setProperty ("command", "describe");
        object->setProperty ("name", description.name);
        object->setProperty ("vendor", description.manufacturerName);
        object->setProperty ("version", description.version);
        object->setProperty ("category", description.category);
        object->setProperty ("format", description.pluginFormatName);
        object->setProperty ("isInstrument", description.isInstrument);

        callOnMessageThread ([&]
        {
            auto& instance = plugin.getInstance();
            object->setProperty ("acceptsMidi", instance.acceptsMidi());
            object->setProperty ("producesMidi", instance.producesMidi());
            object->setProperty ("hasEditor", instance.hasEditor());
            object->setProperty ("tailSeconds", instance.getTailLengthSeconds());
            object->setProperty ("currentProgram", instance.getCurrentProgram());
        });

        object->setProperty ("buses", describeBuses (plugin.getInstance()));
        object->setProperty ("layouts", describeLayouts (plugin));
        object->setProperty ("parameters", describeParameters (plugin, false));
        object->setProperty ("programs", describePrograms (plugin));
        // Latencies come last because they release and re-prepare the plug-in, and they change
        // quality along the way.
        object->setProperty ("latencies", describeLatencies (plugin));
        return juce::var (object);
    }

    //==============================================================================
    juce::var applySetting (HostedPlugin& plugin, const ParameterSetting& setting)
    {
        // The value is parsed as a float even for text settings; for those it is replaced by what
        // setValueFromText returns. The report key is "text" or "input" to match, and a numeric
        // input is reported as parsed, not read back.
        auto& parameter = plugin.findParameter (setting.id);
        auto value = setting.value.getFloatValue();

        if (setting.isText)
            value = plugin.setValueFromText (parameter, setting.value);
        else
            plugin.setValue (parameter, value);

        return makeObject ({ { "id", setting.id }, { setting.isText ? "text" : "input", setting.value }, { "value", value } });
    }

    // Looks only at the first element's name: the plug-in's own state may be
    // any blob, and parsing it here would expose the tool to what the test
    // means to hand to the plug-in.
    bool isHostChunk (const juce::MemoryBlock& data)
    {
        // A host chunk must be longer than headerSize bytes and begin with "VC2!". The text after
        // the header (at most 4096 bytes) is then scanned for the first '<' not followed by '?' or
        // '!', which skips declarations. Only an element name starting with VST3PluginState makes
        // it a host chunk; anything else, including no element at all, returns false.
        constexpr int headerSize = 8;
        if (data.getSize() <= headerSize || data.toString().substring (0, 4) != "VC2!")
            return false;

        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()) + headerSize,
                                                  (int) juce::jmin<size_t> (data.getSize() - headerSize, 4096));
        for (int start = text.indexOfChar ('<'); start >= 0; start = text.indexOfChar (start + 1, '<'))
            if (text[start + 1] != '?' && text[start + 1] != '!')
                return text.substring (start + 1).startsWith ("VST3PluginState");
        return false;
    }

    // A file holds either the host's state chunk (what save-state writes and
    // a DAW keeps in its project) or the plug-in's own state, which is
    // wrapped into a chunk so that it reaches the plug-in the same way.
    juce::MemoryBlock readStateChunk (const juce::File& file)
    {
        juce::MemoryBlock data;

        if (! file.existsAsFile() || ! file.loadFileAsData (data))
            throw HostError ("cannot read the state file " + file.getFullPathName().toStdString());

        if (isHostChunk (data))
            return data;

        // Wraps the raw bytes, base64 encoded, in an IComponent child of VST3PluginState stored as
        // JUCE binary XML. This is the same shape that pluginStateAsXml unwraps.
        juce::XmlElement chunk ("VST3PluginState");
        chunk.createNewChildElement ("IComponent")->addTextElement (data.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (chunk, wrapped);
        return wrapped;
    }

    juce::var applySetup (HostedPlugin& plugin, const HostOptions& options)
    {
        // A default File means the option was not given.
        if (options.loadState != juce::File())
            plugin.setState (readStateChunk (options.loadState));

        // The order is state, then program, then settings, so explicit settings override both.
        if (options.program >= 0)
            plugin.setProgram (options.program);

        juce::Array<juce::var> applied;

        for (const auto& setting : options.settings)
            applied.add (applySetting (plugin, setting));

        return applied;
    }

    void saveStateIfAsked (HostedPlugin& plugin, const HostOptions& options)
    {
        // Skipped when no file is given; a failed write throws.
        if (options.saveState != juce::File() && ! options.saveState.replaceWithData (plugin.getState().getData(),
                                                                                     plugin.getState().getSize()))
            throw HostError ("cannot write the state file " + options.saveState.getFullPathName().toStdString());
    }

    // The plug-in's own state inside the host's chunk, as XML text when it is
    // JUCE's binary XML, else empty.
    juce::String pluginStateAsXml (HostedPlugin& plugin)
    {
        const auto chunk = plugin.getState();
        juce::MemoryBlock state;

        // Any step that fails (no binary XML, no IComponent, bad base64, inner blob not XML) leads
        // to the empty string below.
        if (auto head = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
            if (auto* component = head->getChildByName ("IComponent"))
                if (state.fromBase64Encoding (component->getAllSubText()))
                    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
                        return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

        return {};
    }

    // Values and texts are what the host's parameter objects hold. The JUCE
    // host learns of changes the plug-in makes itself (a program change) only
    // later, so the plug-in's own state is given as well.
    juce::var params (HostedPlugin& plugin, const HostOptions& options)
    {
        // Settings are applied before the save, so a saved state includes them.
        const auto settings = applySetup (plugin, options);
        saveStateIfAsked (plugin, options);

        auto* object = new juce::DynamicObject();
        object->setProperty ("command", options.command);
        object->setProperty ("settings", settings);
        callOnMessageThread ([&] { object->setProperty ("currentProgram", plugin.getInstance().getCurrentProgram()); });
        object->setProperty ("parameters", describeParameters (plugin, true));
        object->setProperty ("pluginState", pluginStateAsXml (plugin));
        return juce::var (object);
    }

    //==============================================================================
    class BlockSizes
    {
    public:
        // Holds a reference to the options, so they must outlive this object. The seed makes
        // random sizes repeat from run to run.
        explicit BlockSizes (const HostOptions& o) : options (o), random (o.randomSeed) {}

        int next()
        {
            if (options.randomBlocks)
                return 1 + random.nextInt (options.randomMaximum);

            // Cycles the list: {64, 100} gives 64, 100, 64 and so on. The list must not be empty
            // when randomBlocks is off.
            return options.blockSizes[(size_t) (index++ % options.blockSizes.size())];
        }

    private:
        const HostOptions& options;
        juce::Random random;
        size_t index = 0;
    };

    // Channel c of a bus with `busChannels` channels, taken from a file:
    // a mono file feeds every channel, a stereo file on a mono bus is averaged.
    float fileSample (const juce::AudioBuffer<float>& file, int busChannels, int channel, int sample)
    {
        // Past the end of the file the bus gets silence; this feeds the extra samples used for
        // latency compensation.
        if (sample >= file.getNumSamples())
            return 0.0f;

        // A stereo file on a mono bus is averaged: 0.2 and 0.4 give 0.3.
        if (busChannels == 1 && file.getNumChannels() == 2)
            return 0.5f * (file.getSample (0, sample) + file.getSample (1, sample));

        // The channel is clamped to the file's last channel, so a mono file feeds both channels of
        // a stereo bus.
        return file.getSample (juce::jmin (channel, file.getNumChannels() - 1), sample);
    }

    juce::var render (HostedPlugin& plugin, const HostOptions& options)
    {
        const auto input = readAudioFile (options.inputFile);

        if (input.samples.getNumChannels() > 2)
            throw HostError ("the input must be mono or stereo");

        AudioFileData sidechain;
        // With no sidechain file the buffer has 0 channels. Unless noSidechain is set, the set
        // below is then stereo, and its channels are fed zeros.
        if (options.sidechainFile != juce::File())
        {
            sidechain = readAudioFile (options.sidechainFile);

            if (sidechain.samples.getNumChannels() > 2)
                throw HostError ("the sidechain must be mono or stereo");
        }

        const auto mainSet = options.mono ? AudioChannelSet::mono() : AudioChannelSet::stereo();
        const auto sidechainSet = options.noSidechain ? AudioChannelSet::disabled()
                                : sidechain.samples.getNumChannels() == 1 ? AudioChannelSet::mono()
                                                                          : AudioChannelSet::stereo();

        // The layout is set before applySetup and prepare, so both see the chosen buses.
        if (! plugin.setBusesLayout (makeLayout (mainSet, mainSet, sidechainSet)))
            throw HostError ("the plug-in refused the layout " + describeChannelSet (mainSet).toStdString()
                             + " with sidechain " + describeChannelSet (sidechainSet).toStdString());

        const auto settings = applySetup (plugin, options);
        // Given a rate, the file is processed and written at it without resampling; otherwise the
        // file's own rate is used.
        const auto sampleRate = options.sampleRate > 0.0 ? options.sampleRate : input.sampleRate;
        const auto latency = plugin.prepare (sampleRate, options.getMaximumBlockSize());

        const int mainChannels = mainSet.size(), sidechainChannels = sidechainSet.size();
        // With compensation, the loop runs latency extra samples past the end, and output sample j
        // takes processed sample j + skip. For a latency of 256 and a length of 1000, 1256 samples
        // are processed and positions 256 to 1255 become output 0 to 999.
        const int skip = options.compensate ? latency : 0;
        const int length = input.samples.getNumSamples();

        juce::AudioBuffer<float> output (mainChannels, length);
        // Main channels come first and sidechain channels after, matching the bus order from
        // makeLayout.
        juce::AudioBuffer<float> block (mainChannels + sidechainChannels, options.getMaximumBlockSize());
        BlockSizes blockSizes (options);
        int numBlocks = 0;

        for (int position = 0; position < length + skip;)
        {
            const int n = juce::jmin (blockSizes.next(), length + skip - position);
            // The size shrinks to n within the storage allocated for getMaximumBlockSize, with
            // avoidReallocating set, so no new storage is allocated while next() stays within that
            // size.
            block.setSize (block.getNumChannels(), n, false, false, true);

            for (int i = 0; i < n; ++i)
            {
                for (int c = 0; c < mainChannels; ++c)
                    block.setSample (c, i, fileSample (input.samples, mainChannels, c, position + i));

                for (int c = 0; c < sidechainChannels; ++c)
                    block.setSample (mainChannels + c, i, sidechain.samples.getNumChannels() > 0
                                                          ? fileSample (sidechain.samples, sidechainChannels, c, position + i)
                                                          : 0.0f);
            }

            plugin.process (block);

            // Only samples at or past skip are kept, which drops the first latency samples when
            // compensating.
            for (int i = 0; i < n; ++i)
                if (position + i >= skip)
                    for (int c = 0; c < mainChannels; ++c)
                        output.setSample (c, position + i - skip, block.getSample (c, i));

            position += n;
            ++numBlocks;
        }

        // The output keeps the input's length whether or not compensation was on.
        writeWavFile (options.outputFile, output, sampleRate);
        saveStateIfAsked (plugin, options);

        auto* object = new juce::DynamicObject();
        object->setProperty ("command", "render");
        object->setProperty ("output", options.outputFile.getFullPathName());
        object->setProperty ("sampleRate", sampleRate);
        object->setProperty ("channels", mainChannels);
        object->setProperty ("sidechain", describeChannelSet (sidechainSet));
        object->setProperty ("samples", length);
        object->setProperty ("blocks", numBlocks);
        object->setProperty ("compensated", options.compensate);
        object->setProperty ("latencySamples", latency);
        // For example, 256 samples at 48000 Hz read as about 5.33 ms.
        object->setProperty ("latencyMs", latency * 1000.0 / sampleRate);
        object->setProperty ("settings", settings);
        object->setProperty ("inputLevels", levelsToJson (measureLevels (input.samples)));
        // Input levels are taken from the file as read, before any averaging or channel mapping.
        object->setProperty ("outputLevels", levelsToJson (measureLevels (output)));
        return juce::var (object);
    }

    //==============================================================================
    juce::var latency (HostedPlugin& plugin, const HostOptions& options)
    {
        // Settings are applied before prepare, so before is the latency with them in place.
        const auto settings = applySetup (plugin, options);
        const auto sampleRate = options.sampleRate > 0.0 ? options.sampleRate : 48000.0;
        const auto before = plugin.prepare (sampleRate, options.getMaximumBlockSize());

        juce::Array<juce::var> changes;
        // Changes are applied only after prepare, so any latency change they cause is reported
        // while running.
        for (const auto& change : options.changes)
            changes.add (applySetting (plugin, change));

        // Waits up to 5000 ms for the latency to differ from before; settled is reported as
        // changed, together with the time waited.
        const auto after = plugin.waitForLatencyChange (before, 5000);

        return makeObject ({ { "command", "latency" },
                             { "sampleRate", sampleRate },
                             { "settings", settings },
                             { "changes", changes },
                             { "before", before },
                             { "after", after.latency },
                             { "changed", after.settled },
                             { "waitedMs", after.waitedMs } });
    }
}

juce::var runHostCommand (const HostOptions& options)
{
    // These three get only the bundle and their own options, and load the plug-in themselves;
    // instances always uses 8.
    if (options.command == "storm")     return runStorm (options.bundle, options.randomSeed, options.getMaximumBlockSize());
    if (options.command == "instances") return runInstances (options.bundle, 8);
    if (options.command == "editor-cycle") return runEditorCycles (options.bundle, options.cycles);

    // One plug-in instance serves the remaining commands, and any unrecognised command falls
    // through to params.
    HostedPlugin plugin (options.bundle);

    if (options.command == "describe")  return describe (plugin);
    if (options.command == "render")    return render (plugin, options);
    if (options.command == "latency")   return latency (plugin, options);
    return params (plugin, options);
}

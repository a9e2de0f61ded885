/*
 * Turns the host tool's argument list into a HostOptions record and stops with a HostError on any
 * malformed input. parseHostOptions checks the command word, resolves the bundle against the
 * working directory, then walks the remaining arguments once. Options that take values pull them
 * through the next lambda, and bare words are collected as positional file arguments. After the
 * loop the positional count is checked against the command and those files are stored, and the
 * cross-option rules are checked last so that option order does not matter for them.
 */
#include "HostOptions.h"

#include "HostError.h"

const char* const hostUsage = R"(usage: qzhost COMMAND BUNDLE [arguments] [options]

Commands (each prints one JSON object on one line):
  describe BUNDLE                 name, vendor, version, buses and layouts,
                                  parameters, programs, latency per quality/rate
  params BUNDLE                   every parameter's value and text after setup as
                                  the host sees them, and the plug-in's own state
  save-state BUNDLE FILE          setup, then save the host's state chunk to FILE
  load-state BUNDLE FILE          restore FILE, then print as "params"
  render BUNDLE IN.wav OUT.wav    run IN through the plug-in into OUT (32-bit float)
  latency BUNDLE --change...      activate, change a parameter while active and
                                  wait for the host to see the new latency
  storm BUNDLE --random-blocks SEED MAX
                                  every rate and layout in turn, random blocks,
                                  automation and programs; output checks and the
                                  reported latency against an impulse's delay
  instances BUNDLE                8 instances on 8 threads at once against
                                  each rendering alone
  editor-cycle BUNDLE [--cycles N]
                                  open, resize and close the editor N times
                                  (default 20) in a window while audio renders
                                  on another thread; needs a display

Setup options, applied in this order:
  --load-state FILE               a host state chunk, or the plug-in's own state
  --program N                     host program (factory preset) N, from 0
  --set ID=VALUE                  normalised value 0..1 as hosts automate it
  --set-text ID=TEXT              text through the host's text entry
  --save-state FILE               after rendering/setup, save the state chunk
IDs are the plug-in's parameter IDs ("depth") or the numbers the host sees.

Render and latency options:
  --rate HZ                       sample rate (default: the input file's, or 48000);
                                  the file is not resampled
  --block N                       block size (default 512)
  --block-sizes A,B,C             block sizes used in turn
  --random-blocks SEED MAX        random block sizes 1..MAX from SEED
  --sidechain FILE                feed FILE (mono or stereo) to the sidechain
  --no-sidechain                  disable the sidechain bus
  --mono                          mono main buses (a stereo input is averaged)
  --compensate                    drop the first latency-many output samples and
                                  render that much more, as a DAW aligns tracks
  --change ID=VALUE, --change-text ID=TEXT   (latency) the change made while active
)";

namespace
{
    // Every parse error becomes a HostError, so the caller reports it as a failure the user can
    // fix. [[noreturn]] lets the helpers end a branch without returning a value.
    [[noreturn]] void fail (const juce::String& message)
    {
        throw HostError (message.toStdString());
    }

    // Splits at the first '=' only, so a text value may itself contain '=': "mode=a=b" gives the
    // ID "mode" and the value "a=b". An empty ID is always rejected, but an empty value only fails
    // for numeric settings.
    ParameterSetting parseSetting (const juce::String& text, bool isText)
    {
        if (! text.containsChar ('=') || text.upToFirstOccurrenceOf ("=", false, false).isEmpty())
            fail ("expected ID=VALUE, got \"" + text + "\"");

        ParameterSetting setting { text.upToFirstOccurrenceOf ("=", false, false),
                                   text.fromFirstOccurrenceOf ("=", false, false),
                                   isText };

        if (! isText)
        {
            const auto value = setting.value.trim();
            const auto number = value.getDoubleValue();

            // The character filter catches values like "0.5x", which getDoubleValue would read as
            // 0.5. The range test is written negated so that a NaN also fails.
            if (value.isEmpty() || ! value.containsOnly ("0123456789.-+eE") || ! (number >= 0.0 && number <= 1.0))
                fail ("--set wants a normalised value from 0 to 1, got \"" + setting.value + "\" (use --set-text for texts)");
        }

        return setting;
    }

    // Digits only, so signs and decimals fail. The nine-digit cap keeps getIntValue inside int
    // range (999999999 < 2147483647). With minimum 1, "--block 0" fails, while a seed may be 0.
    int parseWholeNumber (const juce::String& text, const juce::String& what, int minimum)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9 || trimmed.getIntValue() < minimum)
            fail (what + " must be a whole number from " + juce::String (minimum) + ", got \"" + text + "\"");

        return trimmed.getIntValue();
    }
}

// Random block sizes can reach randomMaximum, which takes precedence over any list. Otherwise the
// largest listed size is the bound: "--block-sizes 64,512,128" gives 512.
int HostOptions::getMaximumBlockSize() const
{
    if (randomBlocks)
        return randomMaximum;

    return *std::max_element (blockSizes.begin(), blockSizes.end());
}

HostOptions parseHostOptions (const juce::StringArray& args)
{
    static const juce::StringArray commands { "describe", "params", "save-state", "load-state", "render", "latency",
                                                "storm", "instances", "editor-cycle" };

    // At least the command and the bundle must be present. An unknown command word is reported the
    // same way as a missing one.
    if (args.size() < 2 || ! commands.contains (args[0]))
        fail ("expected a command and a plug-in bundle");

    HostOptions options;
    options.command = args[0];
    // A relative path is resolved against the current working directory, like every other file
    // option below.
    options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    juce::StringArray positional;
    int i = 2;

    // Advances the shared index i onto the value, so the loop's own ++i then moves past it to the
    // following argument. It fails when the option is the last word.
    const auto next = [&] (const juce::String& option) -> juce::String
    {
        if (i + 1 >= args.size())
            fail (option + " needs a value");

        return args[++i];
    };

    const auto file = [] (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

    // Single-valued options keep the last occurrence. --set, --set-text, --change and
    // --change-text accumulate in command-line order, and --block and --block-sizes replace each
    // other's list.
    for (; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--load-state")        options.loadState = file (next (arg));
        else if (arg == "--save-state")   options.saveState = file (next (arg));
        else if (arg == "--program")      options.program = parseWholeNumber (next (arg), arg, 0);
        else if (arg == "--set")          options.settings.push_back (parseSetting (next (arg), false));
        else if (arg == "--set-text")     options.settings.push_back (parseSetting (next (arg), true));
        else if (arg == "--change")       options.changes.push_back (parseSetting (next (arg), false));
        else if (arg == "--change-text")  options.changes.push_back (parseSetting (next (arg), true));
        else if (arg == "--sidechain")    options.sidechainFile = file (next (arg));
        else if (arg == "--no-sidechain") options.noSidechain = true;
        else if (arg == "--mono")         options.mono = true;
        else if (arg == "--compensate")   options.compensate = true;
        else if (arg == "--cycles")       options.cycles = parseWholeNumber (next (arg), arg, 1);
        else if (arg == "--rate")
        {
            // A non-numeric text reads as 0 and so fails the range check below.
            options.sampleRate = next (arg).getDoubleValue();

            if (! (options.sampleRate >= 8000.0 && options.sampleRate <= 1536000.0))
                fail ("--rate must be a sample rate from 8000 to 1536000 Hz");
        }
        else if (arg == "--block")
        {
            options.blockSizes = { parseWholeNumber (next (arg), arg, 1) };
        }
        else if (arg == "--block-sizes")
        {
            options.blockSizes.clear();

            for (const auto& size : juce::StringArray::fromTokens (next (arg), ",", {}))
                options.blockSizes.push_back (parseWholeNumber (size, arg, 1));
        }
        else if (arg == "--random-blocks")
        {
            // The seed and the maximum are read in separate statements so they are consumed in
            // command-line order: SEED first, then MAX.
            const auto seed = next (arg);

            options.randomBlocks = true;
            options.randomSeed = parseWholeNumber (seed, "the seed of --random-blocks", 0);
            options.randomMaximum = parseWholeNumber (next (arg), arg, 1);
        }
        else if (arg.startsWith ("--"))
        {
            fail ("unknown option " + arg);
        }
        else
        {
            positional.add (arg);
        }
    }

    // "render" takes IN and OUT, "save-state" and "load-state" take one FILE, and every other
    // command takes none; any surplus word is an error.
    const auto wantPositional = options.command == "render" ? 2
                              : (options.command == "save-state" || options.command == "load-state") ? 1 : 0;

    if (positional.size() != wantPositional)
        fail ("\"" + options.command + "\" takes " + juce::String (wantPositional) + " file argument(s) after the bundle");

    if (options.command == "render")
    {
        options.inputFile = file (positional[0]);
        options.outputFile = file (positional[1]);
    }
    else if (options.command == "save-state")
    {
        // The positional FILE overwrites a --save-state given as an option; the same holds for
        // --load-state below.
        options.saveState = file (positional[0]);
    }
    else if (options.command == "load-state")
    {
        options.loadState = file (positional[0]);
    }

    if (options.command == "latency" && options.changes.empty())
        fail ("\"latency\" needs --change ID=VALUE or --change-text ID=TEXT");

    // A default-constructed File means no --sidechain was given.
    if (options.noSidechain && options.sidechainFile != juce::File())
        fail ("--sidechain and --no-sidechain exclude each other");

    return options;
}

#include "EngineSizes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <iostream>
#include <map>
#include <string>
#include <vector>

// Runs every benchmark, then prints one Markdown table of the figures that
// matter as ratios measured side by side in this run, each with its target.
// With --benchmark_repetitions the table takes the fastest repetition.

namespace
{
struct Result
{
    double seconds; // per iteration, wall clock
    std::map<std::string, double> counters;
};

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    explicit CollectingReporter (bool colour) : ConsoleReporter (colour ? OO_Defaults : OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        // Of repeated runs the fastest counts, and each counter's smallest value:
        // other work on the machine only ever adds time.
        for (const auto& run : runs)
            if (! run.error_occurred && run.run_type == Run::RT_Iteration && run.iterations > 0)
            {
                const double seconds = run.real_accumulated_time / (double) run.iterations;
                auto& result = results.try_emplace (run.run_name.function_name, Result { seconds, {} }).first->second;
                result.seconds = std::min (result.seconds, seconds);
                for (const auto& [name, counter] : run.counters)
                {
                    auto& value = result.counters.try_emplace (name, counter.value).first->second;
                    value = std::min (value, (double) counter.value);
                }
            }
        ConsoleReporter::ReportRuns (runs);
    }

    std::map<std::string, Result> results;
};

const char* const qualityNames[numQualities] { "Low latency", "Standard", "High", "Ultra", "Ultra low latency" };

std::string format (const char* pattern, double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), pattern, value);
    return text;
}

std::string duration (double seconds)
{
    if (seconds >= 1.0)
        return format ("%.2f s", seconds);
    if (seconds >= 1.0e-3)
        return format ("%.3f ms", seconds * 1.0e3);
    return format ("%.2f µs", seconds * 1.0e6);
}

class Table
{
public:
    explicit Table (const std::map<std::string, Result>& r) : results (r) {}

    const Result* find (const std::string& name) const
    {
        const auto found = results.find (name);
        return found == results.end() ? nullptr : &found->second;
    }

    // A row for a measured time against a reference time; ratio = measured / reference.
    void ratioRow (const std::string& item, const std::string& measured, const std::string& reference,
                   const std::string& referenceName, double limit, const std::string& unit = "×")
    {
        const auto* m = find (measured);
        const auto* r = find (reference);
        if (m == nullptr || r == nullptr)
            return;
        const double ratio = m->seconds / r->seconds;
        row (item, duration (m->seconds), referenceName + " " + duration (r->seconds), format ("%.2f", ratio) + unit,
             limit > 0.0 ? format ("≤ %.2g", limit) + unit : "", limit > 0.0 ? (ratio <= limit ? "yes" : "no") : "");
    }

    void row (const std::string& item, const std::string& measured, const std::string& against,
              const std::string& ratio, const std::string& target, const std::string& met)
    {
        std::printf ("| %s | %s | %s | %s | %s | %s |\n", item.c_str(), measured.c_str(), against.c_str(),
                     ratio.c_str(), target.c_str(), met.c_str());
    }

private:
    const std::map<std::string, Result>& results;
};

void printSummary (const std::map<std::string, Result>& results)
{
    Table table (results);
    std::printf ("\n| item | measured | against | ratio | target | met |\n|---|---|---|---|---|---|\n");

    // 1, 2: the engine per second of stereo audio against the bare STFT. The
    // smaller the transform, the more the detector's fixed cost per hop weighs.
    constexpr double floorLimits48k[numQualities] { 4.0, 3.0, 2.0, 1.6, 4.0 };
    for (const auto* rate : { "48k", "96k" })
        for (int quality = 0; quality < numQualities; ++quality)
        {
            const auto suffix = "/q" + std::to_string (quality) + "/" + rate;
            const double limit = std::string (rate) == "48k" ? floorLimits48k[quality] : quality == 2 ? 1.8 : 0.0;
            table.ratioRow ("Engine, \"" + std::string (qualityNames[quality]) + "\", " + rate + ", per s of stereo audio",
                            "engine" + suffix, "floor" + suffix, "STFT floor", limit);
        }

    // 3: the FFT as the engine uses it against FFTW's measured plan.
    for (int size = 1024; size <= 32768; size *= 2)
    {
        const auto suffix = "/" + std::to_string (size);
        table.ratioRow ("FFT round trip, N " + std::to_string (size) + ", engine's", "fftEngine" + suffix,
                        "fftDirect" + suffix, "FFTW measured", 1.2);
        table.ratioRow ("FFT round trip, N " + std::to_string (size) + ", juce::dsp::FFT", "fftJuce" + suffix,
                        "fftDirect" + suffix, "FFTW measured", 0.0);
    }

    // 4: the detector per hop and channel in forward transforms.
    for (int quality = 0; quality < 4; ++quality)
    {
        const auto size = std::to_string (fftSizeFor (48000.0, quality));
        table.ratioRow ("Detector per hop, N " + size, "detector/" + size, "forward/" + size, "forward FFT",
                        size == "4096" ? 3.0 : 0.0, " FFTs");
    }

    // Where one hop's time goes: each part against their sum, and the whole hop as
    // process runs it against that sum.
    for (int quality : { 2, 0 })
    {
        const auto prefix = "hop/q" + std::to_string (quality) + "/48k/";
        const std::pair<const char*, const char*> parts[] {
            { "transforms", "transforms (forward + inverse)" }, { "logSpectrum", "log spectrum" },
            { "detector", "detector" }, { "synthesis", "synthesis (gains + overlap-add)" },
            { "perSample", "per-sample work, one hop's worth" }, { "publication", "publication" }
        };
        double sum = 0.0;
        for (const auto& part : parts)
            if (const auto* found = table.find (prefix + part.first))
                sum += found->seconds;
        if (sum <= 0.0)
            continue;

        const auto item = "Per hop, \"" + std::string (qualityNames[quality]) + "\", 48k, stereo Linked: ";
        for (const auto& [name, label] : parts)
            if (const auto* found = table.find (prefix + name))
                table.row (item + label, duration (found->seconds), "sum of parts " + duration (sum),
                           format ("%.0f %%", 100.0 * found->seconds / sum), "", "");
        if (const auto* whole = table.find (prefix + "whole"))
            table.row (item + "whole hop", duration (whole->seconds), "sum of parts " + duration (sum),
                       format ("%.2f", whole->seconds / sum) + "×", "", "");
    }

    // 5: the longest 64-sample block against its real-time duration.
    if (const auto* worst = table.find ("worstBlock/q2/48k"))
    {
        const double took = worst->counters.at ("worstSeconds");
        const double available = worst->counters.at ("blockSeconds");
        table.row ("Worst 64-sample block, \"High\", 48k", duration (took), "real time " + duration (available),
                   format ("%.1f %%", 100.0 * took / available), "≤ 25 %", took <= 0.25 * available ? "yes" : "no");
    }

    // The processor's promise on odd input: no dearer than normal audio.
    table.ratioRow ("512-sample block, denormal-range input", "denormalBlock", "musicBlock", "normal audio", 1.1);
    table.ratioRow ("512-sample block, silence after loud input", "silenceAfterLoudBlock", "musicBlock", "normal audio", 1.1);

    // 6: what prepare takes from the heap.
    for (const auto* rate : { "48k", "192k" })
        for (int quality = 0; quality < numQualities; ++quality)
            if (const auto* memory = table.find ("memory/q" + std::to_string (quality) + "/" + rate))
                table.row ("Memory, prepare \"" + std::string (qualityNames[quality]) + "\", " + rate,
                           format ("%.2f MB held", memory->counters.at ("bytesHeld") / 1.0e6),
                           format ("%.2f MB allocated", memory->counters.at ("bytesAllocated") / 1.0e6)
                               + format (" in %.0f allocations", memory->counters.at ("allocations")),
                           "", "", "");

    // 7: the whole plug-in through the host tool.
    if (const auto* plugin = table.find ("plugin/q2/48k"))
    {
        const double audio = plugin->counters.at ("audioSeconds");
        table.row ("Whole plug-in, qzhost render, \"High\", 48k", duration (plugin->seconds),
                   format ("%.0f s of audio", audio), format ("%.1f× real time", audio / plugin->seconds), "", "");
    }
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // Progress to stderr, so that stdout is the table alone.
    CollectingReporter reporter (isatty (STDERR_FILENO) != 0);
    reporter.SetOutputStream (&std::cerr);
    reporter.SetErrorStream (&std::cerr);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter.results);
    benchmark::Shutdown();
    return 0;
}

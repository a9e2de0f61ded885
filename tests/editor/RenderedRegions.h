#pragma once

#include "PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

// The main regions of the editor's panel as a rendering of the whole window
// shows them, and a coarse picture of each that different fonts leave alone.
namespace rendered
{
struct Region
{
    juce::String name;
    juce::Rectangle<int> area; // in the window's pixels
};

// Where the layout puts each region in the window, from the panel's own children.
inline std::vector<Region> layoutRegions (QZSpectralEditor& editor)
{
    auto& c = *editor.getContent();
    const auto inWindow = [&editor] (std::initializer_list<juce::Component*> parts)
    {
        juce::Rectangle<int> area;
        for (auto* part : parts)
            area = area.getUnion (editor.getLocalArea (part, part->getLocalBounds()));
        return area;
    };

    return {
        { "preset bar", inWindow ({ &c.previousPresetButton, &c.presetBox, &c.nextPresetButton, &c.slotAButton,
                                    &c.slotBButton, &c.copyButton, &c.qualityLabel, &c.qualityBox, &c.stereoLabel, &c.stereoBox }) },
        { "display", inWindow ({ &c.display }) },
        { "meters", inWindow ({ &c.meters }) },
        { "controls row", inWindow ({ &c.tiltLabel, &c.tiltSlider, &c.tiltValueLabel, &c.latencyLabel,
                                      &c.sidechainButton, &c.deltaButton, &c.bypassButton }) },
        { "process knobs", inWindow ({ &c.depthKnob, &c.sharpnessKnob, &c.selectivityKnob, &c.rangeKnob }) },
        { "character knobs", inWindow ({ &c.focusKnob, &c.densityKnob, &c.squealKnob,
                                         &c.earWeightKnob, &c.transientsKnob, &c.protectKnob }) },
        { "time and output knobs", inWindow ({ &c.attackKnob, &c.releaseKnob, &c.mixKnob, &c.outputKnob }) },
    };
}

inline float brightness (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getPerceivedBrightness();
}

// The spread of brightness over the area: zero for one flat colour.
inline float brightnessSpread (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0, sumOfSquares = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto b = (double) brightness (image, x, y);
            sum += b;
            sumOfSquares += b * b;
        }

    const auto n = (double) area.getWidth() * area.getHeight();
    const auto mean = sum / n;
    return (float) std::sqrt (juce::jmax (0.0, sumOfSquares / n - mean * mean));
}

// The area's mean brightness in a grid of cells, row by row: what is drawn
// where, too coarse to see one typeface's letters from another's.
constexpr int gridColumns = 8, gridRows = 4;

inline std::vector<float> brightnessGrid (const juce::Image& image, juce::Rectangle<int> area)
{
    std::vector<float> cells;
    for (int row = 0; row < gridRows; ++row)
        for (int column = 0; column < gridColumns; ++column)
        {
            const auto left = area.getX() + area.getWidth() * column / gridColumns;
            const auto top = area.getY() + area.getHeight() * row / gridRows;
            const juce::Rectangle<int> cell (left, top, area.getX() + area.getWidth() * (column + 1) / gridColumns - left,
                                             area.getY() + area.getHeight() * (row + 1) / gridRows - top);
            double sum = 0.0;
            for (int y = cell.getY(); y < cell.getBottom(); ++y)
                for (int x = cell.getX(); x < cell.getRight(); ++x)
                    sum += brightness (image, x, y);

            cells.push_back ((float) (sum / ((double) cell.getWidth() * cell.getHeight())));
        }

    return cells;
}

// The regions as a record kept beside a rendering, for another platform's
// rendering to be compared with.
inline juce::var toJson (const std::vector<Region>& regions)
{
    juce::Array<juce::var> list;
    for (const auto& region : regions)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("name", region.name);
        object->setProperty ("bounds", juce::Array<juce::var> { region.area.getX(), region.area.getY(),
                                                               region.area.getWidth(), region.area.getHeight() });
        list.add (juce::var (object));
    }

    return list;
}

inline std::vector<Region> fromJson (const juce::var& record)
{
    std::vector<Region> regions;
    if (auto* list = record.getArray())
        for (const auto& region : *list)
        {
            const auto& b = region["bounds"];
            regions.push_back ({ region["name"].toString(), { (int) b[0], (int) b[1], (int) b[2], (int) b[3] } });
        }

    return regions;
}
} // namespace rendered

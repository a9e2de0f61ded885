#pragma once

#include <utility>
#include <vector>

// One factory preset: the parameters it changes, as plain values in each
// parameter's own unit. Applying it sets every parameter it does not list
// (except "quality" and "bypass") to its default.
struct FactoryPreset
{
    const char* name;
    const char* category;
    std::vector<std::pair<const char*, float>> values;
};

// The 56 factory presets; the position in the list is the program number.
const std::vector<FactoryPreset>& getFactoryPresets();

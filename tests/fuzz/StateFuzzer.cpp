#include "../processor/ProcessorParameterAccess.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

// Two instances, built once (building one prepares the engine, which is slow).
// The subject goes back to the same state before every input; the other only
// ever restores complete states, which set everything it holds.
struct Instances
{
    Instances() { baseline = saveState (subject); }

    QZSpectralProcessor subject, restored;
    juce::MemoryBlock baseline;
};
}

// Hands arbitrary bytes to the state restore, as a host or a damaged project file
// might: every parameter and the editor size must stay in range, and whatever
// was restored must save and restore to the same parameters.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Instances instances;
    auto& subject = instances.subject;
    auto& restored = instances.restored;
    restoreState (subject, instances.baseline);

    subject.setStateInformation (data, (int) std::min<std::size_t> (size, INT32_MAX));

    require (subject.uiWidth >= 840 && subject.uiWidth <= 2400);
    require (subject.uiHeight >= 504 && subject.uiHeight <= 1440);
    require (subject.currentProgram >= 0 && subject.currentProgram < subject.getNumPrograms());
    for (auto* parameter : subject.getParameters())
    {
        const auto value = parameter->getValue();
        require (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
    }

    restoreState (restored, saveState (subject));
    const auto& parameters = subject.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        require (std::abs (parameters[i]->getValue() - restored.getParameters()[i]->getValue()) <= 1.0e-6f);

    return 0;
}

#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

// A processor for tests that open the editor (the test main runs JUCE's GUI machinery).
class EditorTest : public ::testing::Test
{
protected:
    QZSpectralProcessor processor;

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor.parameterState.getParameter (id);
    }
};

// What a mouse press and release on the button does, without a window system.
inline void click (juce::Button& button)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> centre { button.getWidth() * 0.5f, button.getHeight() * 0.5f };
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &button, &button, now, centre, now, 1, false);
    juce::Component& component = button; // the handlers are public on Component
    component.mouseDown (event);
    component.mouseUp (event);
}

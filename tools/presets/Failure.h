#pragma once

#include <juce_core/juce_core.h>

namespace mw::presets
{
// A reason the tool stops: main prints it after the tool's name and exits with 1.
struct Failure
{
    juce::String message;
};

[[noreturn]] inline void fail(const juce::String& message)
{
    throw Failure{message};
}
} // namespace mw::presets

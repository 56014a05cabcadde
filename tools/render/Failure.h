#pragma once

#include <juce_core/juce_core.h>

namespace mw::render
{
// A failure with a one-line message: it ends the program with exit status 1, or (in a batch)
// fails the one render it belongs to.
struct Failure
{
    juce::String message;
};

[[noreturn]] inline void fail(const juce::String& message)
{
    throw Failure{message};
}

// A path as the user typed it, relative to the working folder.
inline juce::File resolvePath(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}
} // namespace mw::render

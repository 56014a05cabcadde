#pragma once

#include "io/FileReplacement.h"

namespace mw::render
{
// SIGINT (Ctrl-C), SIGTERM and SIGHUP end the program as they end any other (a shell sees 130, 143
// and 129), after the temporary files of the renders in progress are removed. The signals are
// blocked in every thread and taken by one thread of their own, so the removal is ordinary code
// rather than a signal handler's, and it holds off the making of new temporaries until the end.
// A signal the program was started with ignored (nohup, a background job) stays ignored.
// Called first in main, before any other thread starts, so that every thread inherits the block.
void takeTerminationSignals();

// A file replacement that the signals above remove: made and recorded in one step, so that none
// can be made between the removal and the end.
class InterruptibleOutput
{
public:
    explicit InterruptibleOutput(const juce::File& target);
    ~InterruptibleOutput();

    io::FileReplacement& file() { return *replacement; }

private:
    std::unique_ptr<io::FileReplacement> replacement;
    std::string path;

    JUCE_DECLARE_NON_COPYABLE(InterruptibleOutput)
};
} // namespace mw::render

// What a user may type into a MULT field (any text the field can hold): the multiplier read
// from it is always a number from 0 to 64.
#include "editor/widgets/SliderText.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A text field holds characters, each written as UTF-8 of its own: the bytes are read as a
    // file's text and its characters written again. (Taken as they are, bytes such as an
    // overlong sequence make the framework's String write past its own end in substring().)
    juce::MemoryInputStream in(data, size, false);
    const juce::String typed(in.readEntireStreamAsString().toUTF32());
    const double multiplier = mw::parseMultText(typed);
    if (!(multiplier >= 0.0 && multiplier <= 64.0))
    {
        std::fprintf(stderr, "mottlewisp fuzz: the multiplier %g is outside 0 to 64\n", multiplier);
        std::abort();
    }
    return 0;
}

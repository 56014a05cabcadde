// setStateInformation with what a host's project file may hold: any bytes, and any text inside
// a well-formed blob header. After loading, every parameter holds a value of its range, a few
// blocks of audio come out finite, and the state can be saved and loaded again.
#include "FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& instance = mw::testing::fuzz::Instance::get();
    auto& processor = instance.processor();
    instance.resetToDefaults();

    processor.setStateInformation(data, (int) size);

    // Text that is not a blob yet: wrapped the way the framework wraps state, so the parser
    // behind the header sees every input too.
    const bool isBlob = size >= 4 && std::memcmp(data, "VC2!", 4) == 0;
    if (!isBlob)
    {
        juce::MemoryBlock blob;
        blob.append("VC2!", 4);
        const auto length = juce::ByteOrder::swapIfBigEndian((juce::uint32) size);
        blob.append(&length, 4);
        blob.append(data, size);
        blob.append("", 1);
        processor.setStateInformation(blob.getData(), (int) blob.getSize());
    }

    instance.checkParameters();
    instance.processAndCheck();

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    processor.setStateInformation(saved.getData(), (int) saved.getSize());
    instance.checkParameters();
    return 0;
}

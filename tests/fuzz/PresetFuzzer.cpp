// The preset reader with any file content: it either refuses with a reason or gives entries
// that are all numbers. Applied to an instance the way the preset library applies them, every
// parameter holds a value of its range and a few blocks of audio come out finite.
#include "FuzzSupport.h"
#include "presets/PresetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::String error;
    const auto preset = mw::parsePreset(mw::testing::fuzz::textOf(data, size), error);
    if (!preset)
    {
        if (error.isEmpty())
            mw::testing::fuzz::fail("a refused preset comes without a reason");
        return 0;
    }
    for (const auto& entry : preset->entries)
        if (!std::isfinite(entry.value))
            mw::testing::fuzz::fail("a preset entry is not a number");

    auto& instance = mw::testing::fuzz::Instance::get();
    instance.resetToDefaults();
    mw::applyPresetEntries(instance.processor().parameters, *preset);
    instance.checkParameters();
    instance.processAndCheck(2);
    return 0;
}

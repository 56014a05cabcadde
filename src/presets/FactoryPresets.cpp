#include "presets/FactoryPresets.h"

#include "presets/FactoryPresetData.h"

#include <algorithm>

namespace mw
{
namespace
{
std::vector<FactoryPreset> readBank()
{
    std::vector<FactoryPreset> bank;
    for (int i = 0; i < factory_data::numFiles; ++i)
    {
        const auto& file = factory_data::files[i];
        const auto fileName = juce::String::fromUTF8(file.fileName);
        bank.push_back(
            {fileName.dropLastCharacters(4), juce::String::fromUTF8((const char*) file.data, file.size)});
    }
    std::sort(bank.begin(), bank.end(), [](const FactoryPreset& a, const FactoryPreset& b) {
        return a.name.compareIgnoreCase(b.name) < 0;
    });
    return bank;
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> bank = readBank();
    return bank;
}

const FactoryPreset* findFactoryPreset(const juce::String& name)
{
    const auto& bank = factoryPresets();
    const auto found = std::find_if(bank.begin(), bank.end(),
                                    [&](const FactoryPreset& preset) { return preset.name == name; });
    return found != bank.end() ? &*found : nullptr;
}
} // namespace mw

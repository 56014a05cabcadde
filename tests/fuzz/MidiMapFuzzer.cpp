// The MIDI controller map reader with any file content. Whatever it accepts holds only
// controllers from 0 and named parameters, reads back the same after the manager writes it,
// and can be loaded by a manager whose controllers then move only parameters within range.
#include "FuzzSupport.h"
#include "midi/MidiLearnManager.h"
#include "midi/MidiMapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto entries = mw::parseMidiMap(mw::testing::fuzz::textOf(data, size));
    if (!entries)
        return 0;
    for (const auto& [controller, parameterId] : entries->controllerToParameter)
        if (controller < 0 || parameterId.isEmpty())
            mw::testing::fuzz::fail("the map binds a negative controller or an empty parameter");

    // A map written by the manager is read back as it was: a binding loaded from a file is
    // never lost by writing it again.
    const auto written = mw::midiMapToXml(entries->controllerToParameter)->toString();
    const auto again = mw::parseMidiMap(written);
    if (!again || again->controllerToParameter != entries->controllerToParameter)
        mw::testing::fuzz::fail("the map does not read back as written");

    auto& instance = mw::testing::fuzz::Instance::get();
    instance.resetToDefaults();
    static mw::MidiLearnManager manager(
        [](juce::MidiInputCallback&) { return std::vector<std::unique_ptr<mw::MidiLearnManager::Input>>(); });
    static const bool connected = [&] {
        manager.connectToParameters(instance.processor().parameters);
        return true;
    }();
    (void) connected;

    const auto file =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("fuzzed-midimap.xml");
    if (!file.replaceWithData(data, size))
        return 0;
    manager.loadMappings(file);
    for (int controller = 0; controller < 128; ++controller)
        manager.processControllerChange(controller, (controller * 37) % 128, instance.processor().parameters);
    instance.checkParameters();
    return 0;
}

// One plug-in instance in a process of its own, made as a host makes it, for the tests of the
// per-user settings file: a file that hangs or crashes the instance ends this process, not the
// test. It uses the HOME it inherits, so its settings file is the one of the test that started it.
//
//   settings_user open
//       constructs a processor and prints the editor settings it took from the file, one
//       "key=value" a line
//   settings_user set <key> <value>
//       as open, then sets one editor setting as the editor does and closes the instance
//
// Prints "closed" last, once the instance is gone: a process that crashed has no exit code to
// tell by.

#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main(int argc, char** argv)
{
    const juce::String mode(argc >= 2 ? argv[1] : "");
    if (!((mode == "open" && argc == 2) || (mode == "set" && argc == 4)))
    {
        std::fprintf(stderr, "usage: settings_user open | settings_user set <key> <value>\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    {
        mw::MottlewispAudioProcessor processor;
        const auto& state = processor.parameters.state;
        for (int i = 0; i < state.getNumProperties(); ++i)
        {
            const auto name = state.getPropertyName(i);
            std::printf("%s=%s\n", name.toString().toRawUTF8(), state[name].toString().toRawUTF8());
        }

        if (mode == "set")
            processor.uiSettings.settingsFile->setValue(juce::String::fromUTF8(argv[2]),
                                                        juce::String::fromUTF8(argv[3]));
    }
    std::printf("closed\n");
    return 0;
}

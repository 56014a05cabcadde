// One plug-in instance in a process of its own putting a factory bank into the user's preset
// folder, for the test of instances in different processes installing at the same time. It uses
// the HOME it inherits, so its folder and settings file are those of the test that started it.
//
//   factory_bank_installer bank <ready file> <go file>
//       installs the tests' race bank (TestBank.h) and prints what the install did
//   factory_bank_installer later <ready file> <go file>
//       the same with the race bank of a later release (version 2, two presets more)
//   factory_bank_installer processor <ready file> <go file>
//       constructs a processor, which installs the plug-in's own bank
//
// The process writes the ready file once it is set up and starts when the go file appears, so
// that the processes install at the same time. Exits 0 when the install went through.

#include "TestBank.h"
#include "core/PluginProcessor.h"
#include "io/UserFolders.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main(int argc, char** argv)
{
    const juce::String mode(argc == 4 ? argv[1] : "");
    if (mode != "bank" && mode != "later" && mode != "processor")
    {
        std::fprintf(stderr, "usage: factory_bank_installer bank|later|processor <ready> <go>\n");
        return 2;
    }
    const juce::File ready(juce::String::fromUTF8(argv[2]));
    const juce::File go(juce::String::fromUTF8(argv[3]));

    const juce::ScopedJuceInitialiser_GUI juce;
    const bool later = mode == "later";
    const auto bank = later ? mw::testing::laterBank() : mw::testing::raceBank();

    ready.create();
    for (int waited = 0; !go.exists(); ++waited)
    {
        if (waited > 60000)
            return 3;
        juce::Thread::sleep(1);
    }

    if (mode == "processor")
    {
        const mw::MottlewispAudioProcessor processor;
        return 0;
    }

    mw::io::SettingsFile settings(mw::UiSettings::settingsFileFor("Mottlewisp"), 0);
    const auto result =
        mw::installFactoryBank(bank, later ? mw::testing::kLaterBankVersion : 1,
                               mw::io::presetsFolderIn(mw::io::userDocumentsFolder()), settings);
    std::printf("%s\n", mw::testing::nameOf(result));
    return result == mw::FactoryBankInstall::installed || result == mw::FactoryBankInstall::alreadyInstalled
               ? 0
               : 1;
}

// mottlewisp-make-presets: writes the factory preset bank (resources/presets) from the table in
// Bank.cpp with the plug-in's own preset writer, and measures what each preset does to sound.
#include "BankOutput.h"
#include "Failure.h"
#include "Report.h"

#include "support/ScratchHome.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
using mw::presets::fail;

const char* const kUsage = R"(Usage:
  mottlewisp-make-presets [--out DIR]       write the factory presets (default: the source tree's
                                            resources/presets) and remove other .xml files there
  mottlewisp-make-presets --check [--out DIR]  exit 1 when the files differ from what would be written
  mottlewisp-make-presets --report [NAME...]   render material through each preset (or those named)
                                            and print what it does, with the distances between them
  mottlewisp-make-presets --readme          print the README section on the factory presets
)";

struct Arguments
{
    juce::File folder{MOTTLEWISP_PRESET_DIR};
    bool help = false, check = false, report = false, readme = false;
    juce::StringArray names; // the presets to report on; none: all
};

Arguments parseArguments(const juce::StringArray& args)
{
    Arguments parsed;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--help" || args[i] == "-h")
        {
            // Whatever follows: help is printed, and nothing else done.
            parsed.help = true;
            return parsed;
        }
        if (args[i] == "--out")
        {
            if (i + 1 >= args.size())
                fail("--out needs a folder");
            parsed.folder = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
        }
        else if (args[i] == "--check")
            parsed.check = true;
        else if (args[i] == "--report")
            parsed.report = true;
        else if (args[i] == "--readme")
            parsed.readme = true;
        else if (parsed.report && !args[i].startsWith("-"))
            parsed.names.add(args[i]);
        else
            fail("unknown argument " + args[i] + " (see --help)");
    }
    return parsed;
}

int run(const juce::StringArray& args)
{
    const auto arguments = parseArguments(args);
    if (arguments.help)
    {
        std::cout << kUsage;
        return 0;
    }
    if (arguments.readme)
    {
        mw::presets::printReadme();
        return 0;
    }
    if (arguments.report)
    {
        mw::presets::report(arguments.names);
        return 0;
    }
    return mw::presets::writeBank(arguments.folder, arguments.check) > 0 && arguments.check ? 1 : 0;
}
} // namespace

int main(int argc, char* argv[])
{
    // The writer must see a processor as on a first run, without this user's remembered editor
    // settings, which would otherwise be written into every preset.
    const juce::File home(mw::testing::useScratchHome());
    int status = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add(juce::CharPointer_UTF8(argv[i]));
        try
        {
            status = run(args);
        }
        catch (const mw::presets::Failure& failure)
        {
            std::cerr << "mottlewisp-make-presets: " << failure.message << "\n";
        }
    }
    home.deleteRecursively();
    return status;
}

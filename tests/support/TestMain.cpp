#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace mwtest
{
std::string& testHome()
{
    static std::string home;
    return home;
}
} // namespace mwtest

namespace
{
// Every test process gets a home of its own: the documents folder, the settings folder and
// the MIDI map all resolve inside it.
std::string makeTemporaryHome()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mottlewisp-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
    {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return pattern;
}
} // namespace

int main(int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    mwtest::testHome() = home;

    ::testing::InitGoogleTest(&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File(home).deleteRecursively();
    return result;
}

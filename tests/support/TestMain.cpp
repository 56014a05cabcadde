#include "scaffolding/ScratchHome.h"
#include "scaffolding/XErrors.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace mw::testing
{
std::string& testHome()
{
    static std::string home;
    return home;
}
} // namespace mw::testing

int main(int argc, char** argv)
{
    // Every test process gets a home of its own.
    const auto home = mw::testing::useScratchHome();
    mw::testing::testHome() = home;

    ::testing::InitGoogleTest(&argc, argv);
    mw::testing::tolerateXErrors();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File(home).deleteRecursively();
    return result;
}

#include "support/ScratchHome.h"
#include "support/TestHome.h"
#include "support/XErrors.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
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

namespace
{
// Every test starts in an empty home: what an earlier test left there (remembered editor
// settings, presets, the controller map) cannot change what a later one sees, whatever the order.
class EmptyHomeForEveryTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        const juce::File home(mw::testing::testHome());
        home.deleteRecursively();
        home.createDirectory();
    }
};
} // namespace

int main(int argc, char** argv)
{
    // A write to a pipe or socket whose reader has gone must fail with EPIPE, not end the test
    // process with a signal: its output pipe (when the runner that reads it has gone), the X
    // server's socket (when the server drops the connection, which the X library then reports
    // as an error), the framework's message socket (the reading end is closed first at
    // shutdown, while another thread may still post). Children started by tests inherit this.
    std::signal(SIGPIPE, SIG_IGN);

    // Every test process gets a home of its own.
    const auto home = mw::testing::useScratchHome();
    mw::testing::testHome() = home;

    // Without DISPLAY the framework reaches for display :0 on its own: a display nobody named (a
    // desktop's, or another program's that may go away mid-run and end this process with it). A
    // name no display has makes a run without DISPLAY a run without a display.
    if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0')
        setenv("DISPLAY", ":none", 1);

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EmptyHomeForEveryTest);
    mw::testing::tolerateXErrors();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File(home).deleteRecursively();
    return result;
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Windows, menus and dialogs need a display; without one the framework cannot show them (a
// dialog even crashes it). Every test that needs one asks here. The test main makes sure that the
// display is the one DISPLAY names and no other. Plain framework code: also used by the host
// tests.
namespace mw::testing
{
inline bool haveDisplay()
{
    return !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}
} // namespace mw::testing

// The first statement of a GoogleTest test that needs a display: without one the test is skipped,
// saying why.
#define MOTTLEWISP_SKIP_WITHOUT_DISPLAY()                                                                    \
    if (::mw::testing::haveDisplay())                                                                        \
    {                                                                                                        \
    }                                                                                                        \
    else                                                                                                     \
        GTEST_SKIP() << "needs a display (the test command runs the suite under Xvfb)"

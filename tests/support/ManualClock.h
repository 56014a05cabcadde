#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace mw::testing
{
// A millisecond clock that stands still until the test moves it on: what code that waits for
// time to pass is given instead of the real one, so a test neither sleeps nor races the clock.
class ManualClock
{
public:
    juce::uint32 now() const noexcept { return milliseconds; }
    void advance(int by) noexcept { milliseconds += (juce::uint32) by; }

    // The clock as a function to hand over; it must not outlive this object.
    std::function<juce::uint32()> function() const
    {
        return [this] { return milliseconds; };
    }

private:
    // Not zero: a clock that starts at zero would hide an uninitialised "not before" time.
    juce::uint32 milliseconds = 100000;
};
} // namespace mw::testing

#pragma once

#include <functional>

// The framework's message loop as a test runs it on its own thread, in place of the host's.
// Plain framework code: also compiled into the host tests, which do not link the plug-in.
namespace mw::testing
{
// Delivers pending messages (async updates, timers, posted callbacks) for a while, as the
// host's message loop would. For a pause that is part of what a user does, never to wait for
// something: pumpUntil waits for a condition.
void pumpMessages(int milliseconds);
// Delivers the messages waiting now (and those they post), without waiting for more.
void dispatchPendingMessages();
// Delivers messages until the condition holds, for at most the given time; says whether it held.
bool pumpUntil(const std::function<bool()>& condition, int maxMilliseconds);
} // namespace mw::testing

#pragma once

#include <memory>

namespace mw::testing
{
// The X server's own pointer, moved and pressed through the XTest extension: the window gets
// the events a hand on the mouse would make (enter and leave, motion, press, release), in order,
// through the framework's own event loop. Coordinates are screen pixels.
class RealPointer
{
public:
    RealPointer();
    ~RealPointer();

    // False when there is no display or it lacks the XTest extension.
    bool ok() const noexcept;

    void moveTo(int x, int y);
    void press();
    void release();
    // How many presses and releases were sent.
    int presses() const noexcept;
    int releases() const noexcept;

    // Waits until the X server has taken every event sent so far. The window handles them when
    // its message loop next runs.
    void sync();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace mw::testing

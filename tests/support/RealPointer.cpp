/*
 * Opens an X connection of its own and injects pointer motion and left-button events through
 * XTest. The button state and the press and release counts live in a private Connection, so the
 * header needs no X types. Every action checks ok() first, so without a usable display they all do
 * nothing and the counts stay zero.
 */
#include "support/RealPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace mw::testing
{
struct RealPointer::Connection
{
    Display* display = nullptr;
    bool buttonDown = false;
    int presses = 0, releases = 0;
};

RealPointer::RealPointer() : connection(std::make_unique<Connection>())
{
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr)
        return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // A display without XTest is closed and forgotten, so ok() reports false just as when there is
    // no display.
    if (!XTestQueryExtension(connection->display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay(connection->display);
        connection->display = nullptr;
    }
}

RealPointer::~RealPointer()
{
    if (connection->display != nullptr)
    {
        // Never leave the button down for whatever runs next.
        if (connection->buttonDown)
            release();
        sync();
        XCloseDisplay(connection->display);
    }
}

bool RealPointer::ok() const noexcept
{
    return connection->display != nullptr;
}

void RealPointer::moveTo(int x, int y)
{
    if (ok())
        XTestFakeMotionEvent(connection->display, -1, x, y, CurrentTime);
}

void RealPointer::press()
{
    if (!ok())
        return;
    // Button 1 is the left button; CurrentTime lets the server stamp the event.
    XTestFakeButtonEvent(connection->display, 1, True, CurrentTime);
    connection->buttonDown = true;
    ++connection->presses;
}

void RealPointer::release()
{
    if (!ok())
        return;
    XTestFakeButtonEvent(connection->display, 1, False, CurrentTime);
    connection->buttonDown = false;
    ++connection->releases;
}

int RealPointer::presses() const noexcept
{
    return connection->presses;
}

int RealPointer::releases() const noexcept
{
    return connection->releases;
}

void RealPointer::sync()
{
    if (ok())
        XSync(connection->display, False);
}
} // namespace mw::testing

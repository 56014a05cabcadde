#pragma once

#include <dlfcn.h>

namespace mw::testing
{
// For programs that show the editor outside a host (tools, tests), what the framework installs
// for its own applications and hosts install for themselves: X errors, such as window-manager
// properties asked for on a display without a window manager, are reported instead of ending
// the process.
inline void tolerateXErrors()
{
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);
    static void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;
    if (auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")))
        setHandler([](void*, void*) { return 0; });
}
} // namespace mw::testing

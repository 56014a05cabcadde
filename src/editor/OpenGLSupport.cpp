/*
 * Decides whether OpenGL rendering can be used. An environment variable forces the answer to no on
 * every platform. Otherwise, on Linux, it opens the default X display through a libX11 loaded at
 * run time, checks for the GLX extension, and asks for a double-buffered RGBA frame-buffer
 * configuration with 8 bits per channel. The Linux probe runs once and its result is cached. Other
 * platforms always get yes.
 */
#include "editor/OpenGLSupport.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <GL/glx.h>
#include <dlfcn.h>
namespace mw
{
#endif

namespace
{
#if JUCE_LINUX
bool displayOffersGlx()
{
    // libX11 is loaded the way the framework loads it, at run time.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    // Without libX11 no display can be opened, so GLX is treated as unavailable.
    if (x11 == nullptr)
        return false;
    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*)(Display*);
    using Free = int (*)(void*);
    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    auto free = reinterpret_cast<Free>(dlsym(x11, "XFree"));

    bool usable = false;
    // All three entry points must resolve before any of them is called.
    if (openDisplay != nullptr && closeDisplay != nullptr && free != nullptr)
    {
        if (Display* display = openDisplay(nullptr))
        {
            int errorBase = 0, eventBase = 0;
            if (glXQueryExtension(display, &errorBase, &eventBase))
            {
                const int attributes[] = {GLX_RENDER_TYPE,
                                          GLX_RGBA_BIT,
                                          GLX_DOUBLEBUFFER,
                                          True,
                                          GLX_RED_SIZE,
                                          8,
                                          GLX_GREEN_SIZE,
                                          8,
                                          GLX_BLUE_SIZE,
                                          8,
                                          GLX_ALPHA_SIZE,
                                          8,
                                          None};
                int count = 0;
                if (GLXFBConfig* configs =
                        glXChooseFBConfig(display, DefaultScreen(display), attributes, &count))
                {
                    // Only a non-empty list of matching configurations counts as usable. The list
                    // is freed through the XFree found above.
                    usable = count > 0;
                    free(configs);
                }
            }
            closeDisplay(display);
        }
    }
    // The library is closed on every path once it has been opened.
    dlclose(x11);
    return usable;
}
#endif
} // namespace

bool openGLAvailable()
{
    // The variable is read on each call, before the cached Linux answer. Any non-empty value
    // selects software rendering.
    if (juce::SystemStats::getEnvironmentVariable("MOTTLEWISP_SOFTWARE_RENDERING", {}).isNotEmpty())
        return false;
#if JUCE_LINUX
    // A function-local static runs the X and GLX probe only on the first call that reaches it;
    // later calls reuse the result.
    static const bool available = displayOffersGlx();
    return available;
#else
    return true;
#endif
}
} // namespace mw

#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <dlfcn.h>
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

// What the framework installs for its own applications (and hosts install for themselves): X
// errors, such as window-manager properties asked for on a display without a window manager,
// are reported instead of ending the process.
void tolerateXErrors()
{
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);
    static void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;
    if (auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler")))
        setHandler([](void*, void*) { return 0; });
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
    tolerateXErrors();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File(home).deleteRecursively();
    return result;
}

#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace mw::testing
{
// Points HOME and the XDG folders at a fresh temporary folder: the documents folder, the
// settings folder and the MIDI map all resolve inside it, so nothing a test, a fuzzer or a
// harness does reaches the real user's files. Returns the folder.
inline std::string useScratchHome()
{
    const char* base = std::getenv("TMPDIR");
    std::string home =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mottlewisp-test-XXXXXX";
    if (mkdtemp(home.data()) == nullptr)
    {
        std::perror("mkdtemp");
        std::exit(2);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    return home;
}
} // namespace mw::testing

#include "io/MoveAside.h"

#include "io/SafeFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace mw::io
{
namespace
{
// Room for the counter in the longest name the usual file systems hold.
constexpr int kMaxNameBytes = 240;
constexpr int kMaxCounter = 1000;

enum class Rename
{
    done,
    taken,
    failed
};

Rename renameWithoutReplacing(const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* destination = to.getFullPathName().toRawUTF8();
#if JUCE_LINUX
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0)
        return Rename::done;
    if (errno == EEXIST)
        return Rename::taken;
    if (errno != EINVAL && errno != ENOSYS)
        return Rename::failed;
#endif
    // A file system without the flag: a second name that cannot replace anything, then the
    // first removed.
    if (::link(source, destination) == 0)
    {
        ::unlink(source);
        return Rename::done;
    }
    if (errno == EEXIST)
        return Rename::taken;
    // No hard links either (some shared folders): look, then rename. Only another process
    // making the same name in between could lose a file here.
    if (to.exists())
        return Rename::taken;
    return ::rename(source, destination) == 0 ? Rename::done : Rename::failed;
}
} // namespace

juce::File moveAside(const juce::File& file, const juce::String& what)
{
    const auto source = followLinks(file);
    if (source.getFullPathName().isEmpty() || !source.existsAsFile())
        return {};

    auto kept = source.getFileName();
    const auto suffix = "." + what + "-" + juce::Time::getCurrentTime().formatted("%Y-%m-%d-%H%M");
    while (kept.isNotEmpty() && (kept + suffix).getNumBytesAsUTF8() > (size_t) kMaxNameBytes)
        kept = kept.dropLastCharacters(1);

    for (int counter = 1; counter <= kMaxCounter; ++counter)
    {
        const auto aside = source.getSiblingFile(
            kept + suffix + (counter > 1 ? "-" + juce::String(counter) : juce::String()));
        switch (renameWithoutReplacing(source, aside))
        {
            case Rename::done: return aside;
            case Rename::taken: continue;
            case Rename::failed: return {};
        }
    }
    return {};
}
} // namespace mw::io

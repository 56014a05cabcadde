#pragma once

#include <juce_core/juce_core.h>

namespace mw::io
{
// What a file looks like from outside, to tell cheaply whether another process replaced or
// rewrote it. The framework's modification time has whole seconds on Linux, too coarse for two
// writes in a row; the identity of the file changes on every replacement as well.
struct FileStamp
{
    bool exists = false;
    juce::uint64 device = 0;
    juce::uint64 inode = 0;
    juce::int64 size = 0;
    juce::int64 modifiedNs = 0;
    juce::int64 changedNs = 0;

    static FileStamp of(const juce::File& file);

    bool operator==(const FileStamp& other) const noexcept;
    bool operator!=(const FileStamp& other) const noexcept { return !(*this == other); }
};
} // namespace mw::io

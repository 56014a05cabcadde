#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <sys/types.h>

namespace mw::io
{
// A new version of a file, written under a short hidden name beside it and moved into the
// target's place only once every byte is known to be on disk: the target is then complete, or
// left as it was. The name does not grow with the target's, so any name the file system takes can
// be written, and it is hidden and does not end like an audio file, so that nothing globbing the
// folder takes it for an output.
//
// While the file is written an flock is held on it, on the open file it was made with, until it
// has replaced the target or been removed. removeAbandonedTemporaries, run by another program
// writing into the same folder, on this machine or another sharing the folder over the network,
// removes only temporaries it can lock: those of programs that died. A killed program's locks go
// with it (the kernel, or the file server when a machine stops answering), a stopped or slow one
// keeps them; names with a host and a process would have to trust process numbers across
// machines and containers, and a reused number.
class FileReplacement
{
public:
    // Makes the temporary; status() says why when it could not.
    explicit FileReplacement(const juce::File& target);
    // Removes the temporary unless it replaced the target.
    ~FileReplacement();

    // ok, or the first thing that failed, in the system's words ("No space left on device").
    juce::Result status() const { return problem; }
    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporary() const noexcept { return temporary; }

    // A stream into the temporary, buffered, with every write checked: the first failure is kept
    // in status() and fails every later write. Deleting the stream writes out its buffer. One at
    // a time, and none left when the writing is finished.
    std::unique_ptr<juce::OutputStream> createOutputStream();

    // Writes out, syncs and closes what the streams wrote, then checks that the temporary holds
    // every byte of it. Its contents can then be read back before they replace the target.
    juce::Result finishWriting();
    std::unique_ptr<juce::InputStream> createInputStream() const;

    // Moves the finished temporary into the target's place.
    juce::Result replaceTarget();

    // Removes the temporaries in the folder that nobody holds any more (see above); leaves all of
    // them where the file system keeps no locks. Returns how many it removed.
    static int removeAbandonedTemporaries(const juce::File& folder);
    static bool isTemporaryName(const juce::String& fileName);

private:
    class Stream;
    class Reader;

    void noteFailure(const juce::String& what);
    bool writeAt(juce::int64 offset, const char* data, size_t size);

    juce::File target, temporary;
    juce::Result problem = juce::Result::ok();
    int lockDescriptor = -1, dataDescriptor = -1;
    juce::int64 bytesWritten = 0; // the end of what was written, wherever the streams went
    bool streamOpen = false, finished = false, replaced = false;

    JUCE_DECLARE_NON_COPYABLE(FileReplacement)
};
} // namespace mw::io

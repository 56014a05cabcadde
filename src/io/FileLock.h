#pragma once

#include <juce_core/juce_core.h>

namespace mw::io
{
// An exclusive lock around a file that several processes, and several instances in one process,
// read and rewrite. It is an flock on a lock file beside the guarded one, opened anew by every
// holder: flock excludes every other open file, in this process too, where the framework's
// InterProcessLock (fcntl record locks, owned by the process) excludes only other processes.
// The holder removes the lock file before it lets go, so nothing stays beside the guarded file;
// a waiter that then gets the removed file's lock notices and locks the file that now exists.
class ExclusiveFileLock
{
public:
    // Waits for up to timeoutMs (the message thread must not hang on another process that
    // stopped while holding the lock).
    ExclusiveFileLock(const juce::File& guardedFile, int timeoutMs);
    ~ExclusiveFileLock();

    bool isLocked() const noexcept { return descriptor >= 0; }
    // The file system keeps no locks (some network file systems): the file can only be written
    // unguarded there. Not locked for any other reason (another holder kept the lock, the
    // folder is missing or cannot be written), the file is better left alone for now.
    bool locksUnsupported() const noexcept { return unsupported; }

    // ".name.lock" beside the guarded file.
    static juce::File lockFileFor(const juce::File& guardedFile);

private:
    juce::File lockFile;
    int descriptor = -1;
    bool unsupported = false;

    JUCE_DECLARE_NON_COPYABLE(ExclusiveFileLock)
};
} // namespace mw::io

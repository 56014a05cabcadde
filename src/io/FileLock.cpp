#include "io/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mw::io
{
namespace
{
constexpr int kRetryPauseMs = 2;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

juce::File ExclusiveFileLock::lockFileFor(const juce::File& guardedFile)
{
    return guardedFile.getSiblingFile("." + guardedFile.getFileName() + ".lock");
}

ExclusiveFileLock::ExclusiveFileLock(const juce::File& guardedFile, int timeoutMs)
    : lockFile(lockFileFor(guardedFile))
{
    if (guardedFile.getFullPathName().isEmpty())
        return;

    const auto path = lockFile.getFullPathName().toStdString();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax(0, timeoutMs);
    for (;;)
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;

        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            // The previous holder may have removed the file between our open and our lock: the
            // lock then guards nothing, and the file now at the path (if any) is the real one.
            struct stat held = {};
            struct stat atPath = {};
            if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &atPath) == 0 && sameFile(held, atPath))
            {
                descriptor = fd;
                return;
            }
            ::close(fd);
            continue;
        }

        const int error = errno;
        ::close(fd);
        if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL)
        {
            unsupported = true;
            return;
        }
        if ((error != EWOULDBLOCK && error != EINTR) || juce::Time::getMillisecondCounter() >= deadline)
            return;
        juce::Thread::sleep(kRetryPauseMs);
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (descriptor < 0)
        return;
    // Removed while still held: nobody can lock a file at the path and find it gone after.
    ::unlink(lockFile.getFullPathName().toRawUTF8());
    ::close(descriptor);
}
} // namespace mw::io

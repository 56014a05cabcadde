/*
 * Writes a replacement for a file into a randomly named hidden temporary beside it, holds an flock
 * on that temporary, and renames it over the target only after it is synced and its size checked.
 * The constructor makes, locks and checks the temporary, then duplicates its descriptor for the
 * data. Stream buffers writes and hands them to writeAt, which keeps the first failure in problem
 * and the furthest byte written. finishWriting syncs, checks the size and closes the data
 * descriptor; Reader can then read back through the lock descriptor until replaceTarget renames
 * the file and lets go of the lock. removeAbandonedTemporaries deletes only temporaries whose lock
 * it can take.
 */
#include "io/FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mw::io
{
namespace
{
// ".~mw-" and 16 hexadecimal digits, ".part": 26 characters whatever the target is called.
const char* const kPrefix = ".~mw-";
const char* const kSuffix = ".part";
constexpr int kHexDigits = 16;
// The constructor moves on to a fresh name on a taken name, an interrupted open, a lock held by
// someone else or a file taken away; after 64 such tries it gives up.
constexpr int kAttempts = 64;
// Stream's buffer is 65536 bytes; writes of at least this size bypass it.
constexpr size_t kBufferBytes = 1 << 16;

juce::String systemError(int error)
{
    return juce::String(std::strerror(error));
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool locksUnsupported(int error)
{
    // flock errors meaning the file system keeps no locks, not that another holder has one: such a
    // temporary is used unlocked.
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

juce::String randomName()
{
    std::random_device device;
    const auto high = (juce::uint64) device(), low = (juce::uint64) device();
    // The digits are lowercase and padded to sixteen, as isTemporaryName demands: 0x100000002
    // becomes 0000000100000002.
    return kPrefix +
           juce::String::toHexString((juce::int64)((high << 32) ^ low))
               .toLowerCase()
               .paddedLeft('0', kHexDigits) +
           kSuffix;
}

// Whether the descriptor still is the file at the path: a remover in another program may have
// taken the name away between our open and our lock.
bool stillAtPath(int descriptor, const char* path)
{
    struct stat held = {}, atPath = {};
    // lstat, not stat: a symbolic link put at the name is compared as itself and never matches the
    // regular file held.
    return ::fstat(descriptor, &held) == 0 && ::lstat(path, &atPath) == 0 && sameFile(held, atPath);
}
} // namespace

// Buffers bytes and writes them at bufferStart through the owner's writeAt; its position is
// bufferStart plus the bytes buffered.
class FileReplacement::Stream : public juce::OutputStream
{
public:
    explicit Stream(FileReplacement& ownerToWrite) : owner(ownerToWrite), buffer(kBufferBytes) {}

    ~Stream() override
    {
        writeOutBuffer();
        // Clearing streamOpen allows finishWriting or the next stream.
        owner.streamOpen = false;
    }

    void flush() override { writeOutBuffer(); }

    bool setPosition(juce::int64 newPosition) override
    {
        // Buffered bytes go out at their old offset before the position moves; moving past the end
        // leaves a gap that bytesWritten does not count.
        if (!writeOutBuffer() || newPosition < 0)
            return false;
        bufferStart = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return bufferStart + (juce::int64) used; }

    bool write(const void* data, size_t size) override
    {
        if (owner.problem.failed())
            return false;
        // With 65000 bytes buffered, 600 more do not fit: the buffer is written out and the 600
        // are copied into the empty buffer; 70000 bytes go straight to the file.
        if (used + size <= kBufferBytes)
        {
            std::memcpy(buffer.getData() + used, data, size);
            used += size;
            return true;
        }
        if (!writeOutBuffer())
            return false;
        if (size < kBufferBytes)
            return write(data, size);
        if (!owner.writeAt(bufferStart, static_cast<const char*>(data), size))
            return false;
        bufferStart += (juce::int64) size;
        return true;
    }

private:
    bool writeOutBuffer()
    {
        if (used == 0)
            return owner.problem.wasOk();
        // bufferStart advances even when the write failed; the kept failure then fails every later
        // write.
        const bool written = owner.writeAt(bufferStart, buffer.getData(), used);
        bufferStart += (juce::int64) used;
        used = 0;
        return written;
    }

    FileReplacement& owner;
    juce::HeapBlock<char> buffer;
    size_t used = 0;
    juce::int64 bufferStart = 0;
};

// Reads through the given descriptor with pread at its own position; the length is taken once from
// fstat, and stays 0 if that fails.
class FileReplacement::Reader : public juce::InputStream
{
public:
    explicit Reader(int descriptorToRead) : descriptor(descriptorToRead)
    {
        struct stat info = {};
        if (::fstat(descriptor, &info) == 0)
            length = (juce::int64) info.st_size;
    }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition(juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64>(0, length, newPosition);
        return true;
    }

    int read(void* destination, int maxBytes) override
    {
        int total = 0;
        // pread may return fewer bytes than asked, so it loops; it stops at end of file or an
        // error and returns what it got.
        while (total < maxBytes)
        {
            const auto got = ::pread(descriptor, static_cast<char*>(destination) + total,
                                     (size_t) (maxBytes - total), (off_t) position);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            total += (int) got;
            position += got;
        }
        return total;
    }

private:
    int descriptor;
    juce::int64 length = 0, position = 0;
};

FileReplacement::FileReplacement(const juce::File& targetToReplace) : target(targetToReplace)
{
    if (target.getFullPathName().isEmpty())
    {
        problem = juce::Result::fail("there is no folder to write to");
        return;
    }

    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        const auto candidate = target.getSiblingFile(randomName());
        const auto path = candidate.getFullPathName();
        // O_EXCL only ever makes a new file, so a name already taken fails with EEXIST.
        const int descriptor = ::open(path.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0)
        {
            if (errno == EEXIST || errno == EINTR)
                continue;
            problem = juce::Result::fail(systemError(errno));
            return;
        }

        // Made and then locked: a remover that finds the file in between locks it first and takes
        // it away, which the check after our lock notices.
        const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        // errno is kept before stillAtPath's calls can change it; it is only consulted when flock
        // failed.
        const int lockError = errno;
        // Otherwise the descriptor is closed without removing the file: a remover holds it, or the
        // name no longer leads to it.
        if ((locked || locksUnsupported(lockError)) && stillAtPath(descriptor, path.toRawUTF8()))
        {
            // The data is written through a second descriptor on the same open file: closing it
            // reports what the file system could not store (a network file system reports it
            // only then), while the lock stays on the first until the file is in place.
            dataDescriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
            if (dataDescriptor < 0)
            {
                problem = juce::Result::fail(systemError(errno));
                ::unlink(path.toRawUTF8());
                ::close(descriptor);
                return;
            }
            // lockDescriptor is set only here; the destructor removes the temporary only when it
            // is set.
            lockDescriptor = descriptor;
            temporary = candidate;
            return;
        }
        ::close(descriptor);
    }
    problem = juce::Result::fail("no temporary file could be made in " +
                                 target.getParentDirectory().getFullPathName());
}

FileReplacement::~FileReplacement()
{
    // A stream still open would write through a reference to this object.
    jassert(!streamOpen);
    if (dataDescriptor >= 0)
        ::close(dataDescriptor);
    if (lockDescriptor >= 0)
    {
        // Removed while still locked, so that no remover sees it unlocked first.
        if (!replaced)
            ::unlink(temporary.getFullPathName().toRawUTF8());
        ::close(lockDescriptor);
    }
}

void FileReplacement::noteFailure(const juce::String& what)
{
    // Keeps only the first failure; later ones are dropped.
    if (problem.wasOk())
        problem = juce::Result::fail(what);
}

bool FileReplacement::writeAt(juce::int64 offset, const char* data, size_t size)
{
    // dataDescriptor is -1 once finishWriting has closed it, so later writes fail.
    if (problem.failed() || dataDescriptor < 0)
        return false;
    while (size > 0)
    {
        const auto written = ::pwrite(dataDescriptor, data, size, (off_t) offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write of zero bytes is reported as no space left.
            noteFailure(written < 0 ? systemError(errno) : systemError(ENOSPC));
            return false;
        }
        data += written;
        size -= (size_t) written;
        offset += written;
        // The furthest end, not a sum: 100 bytes at 0 then 10 at 50 leave 100.
        bytesWritten = std::max(bytesWritten, offset);
    }
    return true;
}

std::unique_ptr<juce::OutputStream> FileReplacement::createOutputStream()
{
    jassert(!streamOpen && !finished);
    streamOpen = true;
    return std::make_unique<Stream>(*this);
}

juce::Result FileReplacement::finishWriting()
{
    jassert(!streamOpen);
    // A repeated call after success returns ok without touching the closed descriptor.
    if (problem.failed())
        return problem;
    if (finished)
        return juce::Result::ok();

    if (::fsync(dataDescriptor) != 0)
        noteFailure(systemError(errno));

    struct stat info = {};
    // 1000 bytes written to a file that holds 900 fail here with both counts.
    if (problem.wasOk() && ::fstat(dataDescriptor, &info) != 0)
        noteFailure(systemError(errno));
    else if (problem.wasOk() && (juce::int64) info.st_size != bytesWritten)
        noteFailure("the file holds " + juce::String((juce::int64) info.st_size) + " of the " +
                    juce::String(bytesWritten) + " bytes written");

    // The descriptor is closed even after a failure, and its close is checked: some file systems
    // report lost data only then.
    const int closed = ::close(dataDescriptor);
    dataDescriptor = -1;
    if (closed != 0)
        noteFailure(systemError(errno));

    // finished stays false on any failure, and replaceTarget then refuses.
    finished = problem.wasOk();
    return problem;
}

std::unique_ptr<juce::InputStream> FileReplacement::createInputStream() const
{
    jassert(finished);
    // The lock descriptor is read-write on the same open file; replaceTarget closes it, so reading
    // must come first.
    return std::make_unique<Reader>(lockDescriptor);
}

juce::Result FileReplacement::replaceTarget()
{
    if (!finished)
        return problem.failed() ? problem : juce::Result::fail("the file was not finished");
    // The temporary is a sibling on the same file system, so rename swaps the target in one step;
    // on failure the temporary stays locked and the destructor removes it.
    if (::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail(systemError(errno));
    // The name now belongs to the target, so the destructor must not unlink it; the lock is
    // dropped only after the rename, so no remover finds it unlocked under its temporary name.
    replaced = true;
    ::close(lockDescriptor);
    lockDescriptor = -1;
    return juce::Result::ok();
}

bool FileReplacement::isTemporaryName(const juce::String& fileName)
{
    const auto prefixLength = (int) std::strlen(kPrefix), suffixLength = (int) std::strlen(kSuffix);
    if (fileName.length() != prefixLength + kHexDigits + suffixLength || !fileName.startsWith(kPrefix) ||
        !fileName.endsWith(kSuffix))
        return false;
    // Only lowercase hexadecimal digits, as randomName writes them.
    return fileName.substring(prefixLength, prefixLength + kHexDigits).containsOnly("0123456789abcdef");
}

int FileReplacement::removeAbandonedTemporaries(const juce::File& folder)
{
    DIR* listing = ::opendir(folder.getFullPathName().toRawUTF8());
    // A folder that cannot be opened removes nothing.
    if (listing == nullptr)
        return 0;

    // Names are gathered and the listing closed before anything is removed.
    juce::StringArray candidates;
    while (const auto* entry = ::readdir(listing))
        if (isTemporaryName(juce::CharPointer_UTF8(entry->d_name)))
            candidates.add(folder.getChildFile(juce::CharPointer_UTF8(entry->d_name)).getFullPathName());
    ::closedir(listing);

    int removed = 0;
    for (const auto& candidate : candidates)
    {
        const auto* path = candidate.toRawUTF8();
        // O_NOFOLLOW leaves links at the name alone, and O_NONBLOCK keeps a special file from
        // blocking the open before S_ISREG rejects it.
        const int descriptor = ::open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat info = {};
        // Only an unlocked regular file that is still the one at the name: a live writer holds
        // its lock until its file has replaced the target or been removed.
        if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && stillAtPath(descriptor, path) &&
            ::unlink(path) == 0)
            ++removed;
        ::close(descriptor);
    }
    return removed;
}
} // namespace mw::io

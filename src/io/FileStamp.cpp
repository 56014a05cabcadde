/*
 * Captures a file's device, inode, size and nanosecond modification and status-change times with
 * one stat call, which follows links, and compares two such stamps field by field, so a difference
 * in any of them counts as a change.
 */
#include "io/FileStamp.h"

#include <sys/stat.h>

namespace mw::io
{
FileStamp FileStamp::of(const juce::File& file)
{
    // An empty path or a failed stat returns this default: exists false, every number zero.
    FileStamp stamp;
    struct stat info = {};
    if (file.getFullPathName().isEmpty() || ::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return stamp;

    stamp.exists = true;
    stamp.device = (juce::uint64) info.st_dev;
    stamp.inode = (juce::uint64) info.st_ino;
    stamp.size = (juce::int64) info.st_size;
#if JUCE_MAC
    stamp.modifiedNs = (juce::int64) info.st_mtimespec.tv_sec * 1000000000 + info.st_mtimespec.tv_nsec;
    stamp.changedNs = (juce::int64) info.st_ctimespec.tv_sec * 1000000000 + info.st_ctimespec.tv_nsec;
#else
    stamp.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = (juce::int64) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
#endif
    return stamp;
}

bool FileStamp::operator==(const FileStamp& other) const noexcept
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}
} // namespace mw::io

#include "io/SafeFileWrite.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace mw::io
{
namespace
{
// As the kernel allows when it resolves a path itself.
constexpr int kMaxLinkHops = 40;
} // namespace

juce::File followLinks(const juce::File& file)
{
    auto path = file;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop)
    {
        struct stat info = {};
        if (path.getFullPathName().isEmpty() || ::lstat(path.getFullPathName().toRawUTF8(), &info) != 0 ||
            !S_ISLNK(info.st_mode))
            return path;

        char buffer[PATH_MAX];
        const auto length = ::readlink(path.getFullPathName().toRawUTF8(), buffer, sizeof(buffer) - 1);
        if (length <= 0)
            return {};
        const auto linked = juce::String::fromUTF8(buffer, (int) length);
        if (juce::File::isAbsolutePath(linked))
        {
            path = juce::File(linked);
            continue;
        }
        // A relative link is relative to the folder that really holds it: ".." in it leaves that
        // folder, not a linked folder's name on the way there.
        char folder[PATH_MAX];
        if (::realpath(path.getParentDirectory().getFullPathName().toRawUTF8(), folder) == nullptr)
            return {};
        path = juce::File(juce::String::fromUTF8(folder)).getChildFile(linked);
    }
    return {};
}

juce::Result replaceFileContents(const juce::File& requested, const juce::String& text)
{
    if (requested.getFullPathName().isEmpty())
        return juce::Result::fail("there is no folder to write to");

    // Replacing a link by renaming over it would make it a plain file and leave what it points
    // to as it was.
    const auto target = followLinks(requested);
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail("its symbolic links go round in a circle");

    // A short hidden name of its own, so that a target whose name is as long as the file
    // system allows can still be written, and a file left behind by a crash lists as nothing.
    // A generator of its own: the framework's shared one is not safe between threads.
    juce::TemporaryFile temp(
        target, target.getSiblingFile(".~" + juce::String::toHexString(juce::Random().nextInt()) + ".tmp"));
    const auto expectedSize = (juce::int64) text.getNumBytesAsUTF8();
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk())
            return out.getStatus().failed() ? out.getStatus()
                                            : juce::Result::fail("the folder cannot be written to");
        const bool written = out.write(text.toRawUTF8(), (size_t) expectedSize);
        out.flush();
        if (!written || out.getStatus().failed())
            return out.getStatus().failed() ? out.getStatus()
                                            : juce::Result::fail("the file could not be written");
    }

    // The stream does not report a short write that happens while it flushes its buffer.
    if (temp.getFile().getSize() != expectedSize)
        return juce::Result::fail("the disk is full or the file would be too large");

    if (!temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail("the existing file could not be replaced");
    return juce::Result::ok();
}
} // namespace mw::io

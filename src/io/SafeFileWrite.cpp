#include "io/SafeFileWrite.h"

namespace mw::io
{
juce::Result replaceFileContents(const juce::File& target, const juce::String& text)
{
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail("there is no folder to write to");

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

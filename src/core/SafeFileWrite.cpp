#include "core/SafeFileWrite.h"

namespace mw
{
bool replaceFileContents(const juce::File& target, const juce::String& text)
{
    if (target.getFullPathName().isEmpty())
        return false;

    juce::TemporaryFile temp(target);
    const auto expectedSize = (juce::int64) text.getNumBytesAsUTF8();
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk())
            return false;
        if (!out.write(text.toRawUTF8(), (size_t) expectedSize))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // The stream does not report a short write that happens while it flushes its buffer.
    if (temp.getFile().getSize() != expectedSize)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}
} // namespace mw

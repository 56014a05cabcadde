#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace mw::io
{
// A small per-user file of named values that every instance of the plug-in shares, in this
// process and in others, in the framework's XML properties format (a "PROPERTIES" root holding
// one <VALUE name=".." val=".."/> per value), so that files written by the framework's own
// class read here and the other way round.
//
// The file is read through the guarded XML reading, never by the framework's parser unchecked.
// A file that is not such a document (damaged, cut short, hostile) is moved aside beside itself
// as "<name>.unreadable-<date>-<time>" and the values start empty; a file this process may not
// read is left alone and never written over.
//
// Values are set through PropertySet. A save writes only this instance's changes (what it set
// or removed since it last read or wrote the file) on top of the file as it is at that moment,
// under the file's lock: a value another instance wrote meanwhile is kept, whichever instance
// saves last. The file is saved a while after the last change, and when the object goes.
class SettingsFile : public juce::PropertySet, private juce::Timer
{
public:
    // An empty path gives values that are neither read nor written (no home folder).
    SettingsFile(const juce::File& file, int millisecondsBeforeSaving);
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    // Whether this instance has changes the file does not have yet.
    bool needsToBeSaved();

    // Writes this instance's changes now. False, the changes kept for a later save, when the
    // file could not be written or another holder kept the lock longer than lockTimeoutMs.
    bool save(int lockTimeoutMs = kLockTimeoutMs);
    bool saveIfNeeded(int lockTimeoutMs = kLockTimeoutMs);

    // For a value that must be decided and written as one step among all instances (a record
    // that something was done once): under the file's lock, the file as it is now with this
    // instance's changes on top is handed to `change`, which may alter it and returns whether
    // it is to be written. Afterwards this instance holds what the file holds (with `change`'s
    // alterations only when they were written).
    enum class Update
    {
        written,   // `change` asked for a write, and the file holds its alterations
        unchanged, // `change` asked for none: nothing was written
        failed,    // no lock in time, a file that may not be read, or a failed write: `change`'s
                   // alterations are nowhere, and `change` may not have been called
    };
    Update update(const std::function<bool(juce::StringPairArray& values)>& change, int lockTimeoutMs);

    // Another holder keeps the lock only to read and write a few hundred bytes.
    static constexpr int kLockTimeoutMs = 1000;
    // Leaving, the instance waits longer before its changes are lost, but never hangs the host.
    static constexpr int kClosingLockTimeoutMs = 4000;
    // Files this large are not settings files.
    static constexpr juce::int64 kMaxFileBytes = 1024 * 1024;
    static constexpr int kMaxNesting = 16;

private:
    void propertyChanged() override;
    void timerCallback() override;

    enum class Read
    {
        ok,        // `values` holds the file (nothing when it is missing or was moved aside)
        mayNotRead // leave the file alone
    };
    // The file as it is now; a damaged file is moved aside when it is still the one read.
    // holdingLock: the caller holds the file's lock (otherwise it is taken for the moving).
    Read readFile(juce::StringPairArray& values, bool holdingLock) const;

    // What `mine` changed of `base`, put on top of `onDisk`.
    static juce::StringPairArray merge(const juce::StringPairArray& onDisk, const juce::StringPairArray& base,
                                       const juce::StringPairArray& mine);

    const juce::File file;
    const int millisecondsBeforeSaving;
    // The file as this instance last read or wrote it (under the PropertySet's lock).
    juce::StringPairArray known;
    // One save at a time per instance.
    juce::CriticalSection saveLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsFile)
};
} // namespace mw::io

#include "io/SettingsFile.h"

#include "io/FileLock.h"
#include "io/MoveAside.h"
#include "io/SafeFileWrite.h"
#include "io/SafeXml.h"

namespace mw::io
{
namespace
{
// The framework's properties format.
const char* const kRootTag = "PROPERTIES";
const char* const kValueTag = "VALUE";
const char* const kNameAttribute = "name";
const char* const kValueAttribute = "val";

// A failed save is tried again after this long, not on every change.
constexpr int kRetryDelayMs = 3000;

juce::String fileText(const juce::StringPairArray& values)
{
    juce::XmlElement root(kRootTag);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = root.createNewChildElement(kValueTag);
        entry->setAttribute(kNameAttribute, values.getAllKeys()[i]);
        entry->setAttribute(kValueAttribute, values.getAllValues()[i]);
    }
    return root.toString();
}

// Another instance may be making the same folders: its mkdir makes ours fail half way.
bool makeFolder(const juce::File& folder)
{
    for (int attempt = 0; attempt < 3 && !folder.isDirectory(); ++attempt)
        folder.createDirectory();
    return folder.isDirectory();
}
} // namespace

SettingsFile::SettingsFile(const juce::File& fileToUse, int delayMs)
    : juce::PropertySet(false),
      file(fileToUse),
      millisecondsBeforeSaving(delayMs),
      known(false)
{
    juce::StringPairArray values(false);
    if (readFile(values, false) == Read::ok)
    {
        const juce::ScopedLock sl(getLock());
        getAllProperties() = values;
        known = values;
    }
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    saveIfNeeded(kClosingLockTimeoutMs);
}

bool SettingsFile::needsToBeSaved()
{
    const juce::ScopedLock sl(getLock());
    return known != getAllProperties();
}

void SettingsFile::propertyChanged()
{
    if (millisecondsBeforeSaving > 0)
        startTimer(millisecondsBeforeSaving);
}

void SettingsFile::timerCallback()
{
    stopTimer();
    if (!saveIfNeeded())
        startTimer(kRetryDelayMs);
}

bool SettingsFile::saveIfNeeded(int lockTimeoutMs)
{
    return !needsToBeSaved() || save(lockTimeoutMs);
}

bool SettingsFile::save(int lockTimeoutMs)
{
    // Without a home there is no dependable place for the file: nothing is kept unsaved.
    if (file.getFullPathName().isEmpty())
        return true;
    return update([](juce::StringPairArray&) { return true; }, lockTimeoutMs) != Update::failed;
}

SettingsFile::Read SettingsFile::readFile(juce::StringPairArray& values, bool holdingLock) const
{
    auto read = readXmlFile(file, kMaxFileBytes, kMaxNesting);
    if (read.outcome == XmlFileRead::Outcome::read && !read.root->hasTagName(kRootTag))
        read.outcome = XmlFileRead::Outcome::damaged;

    switch (read.outcome)
    {
        case XmlFileRead::Outcome::missing: return Read::ok;
        case XmlFileRead::Outcome::unreadable: return Read::mayNotRead;
        case XmlFileRead::Outcome::read:
            for (auto* entry : read.root->getChildWithTagNameIterator(kValueTag))
                if (const auto name = entry->getStringAttribute(kNameAttribute); name.isNotEmpty())
                    values.set(name, entry->getStringAttribute(kValueAttribute));
            return Read::ok;
        case XmlFileRead::Outcome::damaged: break;
    }

    // Moved only while it is still the file that was read: another instance may have moved it
    // already and written a good one in its place.
    std::unique_ptr<ExclusiveFileLock> fileLock;
    if (!holdingLock)
    {
        fileLock = std::make_unique<ExclusiveFileLock>(file, kLockTimeoutMs);
        if (!fileLock->isLocked() && !fileLock->locksUnsupported())
            return Read::ok; // left for the next reader; the values start empty meanwhile
    }
    // Replaced since it was read: by a writer that ignores the lock when the lock is held here,
    // so left alone for now.
    if (FileStamp::of(file) != read.stamp)
        return holdingLock ? Read::mayNotRead : Read::ok;
    // A file that cannot be moved stays where it is, and is never written over.
    return moveAside(file, "unreadable").getFullPathName().isNotEmpty() ? Read::ok : Read::mayNotRead;
}

juce::StringPairArray SettingsFile::merge(const juce::StringPairArray& onDisk,
                                          const juce::StringPairArray& base,
                                          const juce::StringPairArray& mine)
{
    auto merged = onDisk;
    for (int i = 0; i < mine.size(); ++i)
    {
        const auto& name = mine.getAllKeys()[i];
        const auto& value = mine.getAllValues()[i];
        if (!base.containsKey(name) || base[name] != value)
            merged.set(name, value);
    }
    for (int i = 0; i < base.size(); ++i)
        if (!mine.containsKey(base.getAllKeys()[i]))
            merged.remove(juce::StringRef(base.getAllKeys()[i]));
    return merged;
}

SettingsFile::Update SettingsFile::update(const std::function<bool(juce::StringPairArray&)>& change,
                                          int lockTimeoutMs)
{
    if (file.getFullPathName().isEmpty() || !makeFolder(file.getParentDirectory()))
        return Update::failed;

    const juce::ScopedLock saving(saveLock);
    const ExclusiveFileLock fileLock(file, lockTimeoutMs);
    if (!fileLock.isLocked() && !fileLock.locksUnsupported())
        return Update::failed;

    juce::StringPairArray onDisk(false);
    if (readFile(onDisk, true) == Read::mayNotRead)
        return Update::failed;

    juce::StringPairArray base(false), mine(false);
    {
        const juce::ScopedLock sl(getLock());
        base = known;
        mine = getAllProperties();
    }
    const auto merged = merge(onDisk, base, mine);
    auto changed = merged;
    const bool write = change(changed) && changed != onDisk;
    const bool written = write && replaceFileContents(file, fileText(changed)).wasOk();

    // This instance now knows the file as it is; whatever was set while it was read or written
    // stays on top, still to be saved.
    const auto& nowOnDisk = written ? changed : onDisk;
    const juce::ScopedLock sl(getLock());
    known = nowOnDisk;
    getAllProperties() = merge(written ? changed : merged, mine, getAllProperties());
    if (write && !written)
        return Update::failed;
    return written ? Update::written : Update::unchanged;
}
} // namespace mw::io

#include "core/PluginProcessor.h"
#include "io/SafeXml.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace
{
// Writes the per-user settings file the way a previous instance would have left it.
void writeSettings(const std::function<void(juce::PropertiesFile&)>& fill)
{
    juce::PropertiesFile file(mw::UiSettings::makeOptions("Mottlewisp"));
    file.clear();
    fill(file);
    ASSERT_TRUE(file.saveIfNeeded());
}

juce::File settingsPath()
{
    return mw::UiSettings::settingsFileFor("Mottlewisp");
}

void writeBytes(const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.deleteFile() && file.create().wasOk());
    ASSERT_TRUE(file.appendData(bytes.data(), bytes.size()));
}

std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return std::string((const char*) block.getData(), block.getSize());
}

// A value as the settings file holds it, in the framework's properties format; read with the
// guarded reading, since the file may be one that hangs the framework's parser.
juce::String storedValue(const char* key)
{
    juce::String text;
    if (!mw::io::readTextFileWithin(settingsPath(), 1 << 20, text))
        return "(no file)";
    const auto xml = mw::io::parseXmlWithinDepth(text, 16);
    if (xml == nullptr || !xml->hasTagName("PROPERTIES"))
        return "(not a settings file)";
    for (auto* entry : xml->getChildWithTagNameIterator("VALUE"))
        if (entry->getStringAttribute("name") == key)
            return entry->getStringAttribute("val");
    return "(none)";
}

// Settings files moved aside beside the settings file, by name.
std::map<juce::String, std::string> movedAside()
{
    std::map<juce::String, std::string> files;
    for (const auto& f : settingsPath().getParentDirectory().findChildFiles(juce::File::findFiles, false,
                                                                            "Mottlewisp.settings.*"))
        files[f.getFileName()] = bytesOf(f);
    return files;
}

bool namedAsMovedAside(const juce::String& name)
{
    static const std::regex pattern(R"(Mottlewisp\.settings\.unreadable-\d{4}-\d{2}-\d{2}-\d{4}(-\d+)?)");
    return std::regex_match(name.toStdString(), pattern);
}

// An instance made in a process of its own, as a host makes it: what it printed, and whether it
// closed normally within a generous time.
struct OtherInstance
{
    bool closed = false;
    juce::String output;
};

OtherInstance runOtherInstance(const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command{MOTTLEWISP_SETTINGS_USER};
    command.addArray(arguments);
    if (!process.start(command))
    {
        ADD_FAILURE() << "could not start " << command.joinIntoString(" ");
        return {};
    }
    OtherInstance result;
    if (!process.waitForProcessToFinish(60000))
    {
        process.kill();
        ADD_FAILURE() << "the instance did not finish within 60 s";
        return result;
    }
    result.output = process.readAllProcessOutput();
    result.closed = result.output.endsWith("closed\n");
    if (result.closed)
        result.output = result.output.dropLastCharacters(7);
    return result;
}

std::set<juce::String> rootPropertyNames(const juce::ValueTree& tree)
{
    std::set<juce::String> names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.insert(tree.getPropertyName(i).toString());
    return names;
}
} // namespace

TEST(UiSettings, FileLivesInTheMakersFolderUnderHome)
{
    const auto file = mw::UiSettings::makeOptions("Mottlewisp").getDefaultFile();
    EXPECT_EQ(file.getFileName(), "Mottlewisp.settings");
    EXPECT_EQ(file.getParentDirectory().getFileName(), "QUIVEN");
    EXPECT_TRUE(file.isAChildOf(juce::File::getSpecialLocation(juce::File::userHomeDirectory)));

    const auto o = mw::UiSettings::makeOptions("Mottlewisp");
    EXPECT_EQ(o.millisecondsBeforeSaving, 1000);
    EXPECT_EQ(o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE(o.ignoreCaseOfKeyNames);
    EXPECT_FALSE(o.commonToAllUsers);
    EXPECT_EQ(o.osxLibrarySubFolder, "Application Support");
}

TEST(UiSettings, FirstRunTreeHasNoUiProperties)
{
    mw::MottlewispAudioProcessor p;
    EXPECT_EQ(p.parameters.state.getNumProperties(), 0);
}

TEST(UiSettings, RememberedValuesAppearOnANewInstancesTreeAndBlob)
{
    writeSettings([](juce::PropertiesFile& f) {
        f.setValue("uiScale", 1.25);
        f.setValue("uiLfoExpanded", 0);
    });

    mw::MottlewispAudioProcessor p;
    EXPECT_EQ(rootPropertyNames(p.parameters.state), (std::set<juce::String>{"uiScale", "uiLfoExpanded"}));
    EXPECT_DOUBLE_EQ((double) p.parameters.state["uiScale"], 1.25);
    EXPECT_EQ((int) p.parameters.state["uiLfoExpanded"], 0);
    EXPECT_FALSE(p.undoManager.canUndo());

    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int) blob.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getNumAttributes(), 2);
    EXPECT_DOUBLE_EQ(xml->getDoubleAttribute("uiScale"), 1.25);
    EXPECT_EQ(xml->getIntAttribute("uiLfoExpanded", 1), 0);
}

TEST(UiSettings, ProjectStateReplacesRememberedValues)
{
    writeSettings([](juce::PropertiesFile& f) { f.setValue("uiScale", 1.25); });
    mw::MottlewispAudioProcessor source;
    source.parameters.state.removeProperty("uiScale", nullptr);
    source.parameters.state.setProperty("uiGateExpanded", 0, nullptr);
    juce::MemoryBlock blob;
    source.getStateInformation(blob);

    mw::MottlewispAudioProcessor restored;
    restored.setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_EQ(rootPropertyNames(restored.parameters.state), (std::set<juce::String>{"uiGateExpanded"}));
}

TEST(UiSettings, NonNumbersReadAsZeroAndUnknownKeysAreIgnored)
{
    writeSettings([](juce::PropertiesFile& f) {
        f.setValue("uiScale", "large");
        f.setValue("uiBandsExpanded", "yes");
        f.setValue("somethingElse", 4);
    });
    mw::MottlewispAudioProcessor p;
    EXPECT_EQ(rootPropertyNames(p.parameters.state), (std::set<juce::String>{"uiScale", "uiBandsExpanded"}));
    EXPECT_DOUBLE_EQ((double) p.parameters.state["uiScale"], 0.0);
    EXPECT_EQ((int) p.parameters.state["uiBandsExpanded"], 0);
}

TEST(UiSettings, AMalformedSettingsFileYieldsNoProperties)
{
    auto file = mw::UiSettings::makeOptions("Mottlewisp").getDefaultFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText("<PROPERTIES><VALUE name=\"uiScale\" val=\"1.5\"")); // truncated
    mw::MottlewispAudioProcessor p;
    EXPECT_EQ(p.parameters.state.getNumProperties(), 0);
}

TEST(UiSettings, AValueWrittenByTheEditorIsSavedWhenTheInstanceGoes)
{
    {
        mw::MottlewispAudioProcessor p;
        p.uiSettings.settingsFile->setValue("uiScale", 0.75);
    }
    mw::MottlewispAudioProcessor next;
    EXPECT_DOUBLE_EQ((double) next.parameters.state["uiScale"], 0.75);
}

// ---------------------------------------------------------------------------------------
// A damaged or hostile settings file, and instances sharing the file

namespace
{
std::string repeated(const char* piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// The framework's own binary properties format, holding "uiScale" 1.5.
std::string binaryPropertiesFile()
{
    juce::MemoryOutputStream out;
    out.writeInt((int) juce::ByteOrder::makeInt('P', 'R', 'O', 'P'));
    out.writeInt(1);
    out.writeString("uiScale");
    out.writeString("1.5");
    return std::string((const char*) out.getData(), out.getDataSize());
}
} // namespace

// Each of these once hung or crashed every instance made with it, or was believed; every one
// holds "uiScale" 1.5 somewhere a careless reader would find it.
TEST(UiSettings, ADamagedFileIsMovedAsideAndEveryInstanceStartsWithDefaults)
{
    const std::string value = R"(<VALUE name="uiScale" val="1.5"/>)";
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"an instruction and text inside the root", "<PROPERTIES>" + value + "<?x y?>text</PROPERTIES>"},
        {"200000 levels of nesting", "<PROPERTIES>" + value + repeated("<a>", 200000)},
        {"a document type whose entity is the value",
         "<!DOCTYPE PROPERTIES [<!ENTITY v '" + value + "'>]><PROPERTIES>&v;</PROPERTIES>"},
        {"cut short in the middle of an entry", "<PROPERTIES>" + value + R"(<VALUE name="uiLfo)"},
        {"another document's root", "<MidiMap>" + value + "</MidiMap>"},
        {"the framework's binary format", binaryPropertiesFile()},
        {"far larger than a settings file",
         "<PROPERTIES>" + value + std::string(2000000, ' ') + "</PROPERTIES>"},
        {"empty", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        settingsPath().getParentDirectory().deleteRecursively();
        writeBytes(settingsPath(), c.bytes);

        const auto opened = runOtherInstance({"open"});
        if (!opened.closed)
        {
            ADD_FAILURE() << "the instance hung or crashed";
            continue;
        }
        EXPECT_EQ(opened.output, "") << "took settings from the damaged file";

        // Beside the settings file, under a name that says so, byte for byte. (The instance
        // wrote a fresh settings file to record the factory bank it installed.)
        EXPECT_TRUE(bytesOf(settingsPath()) != c.bytes);
        EXPECT_EQ(storedValue("uiScale"), "(none)");
        const auto aside = movedAside();
        if (aside.size() != 1)
        {
            ADD_FAILURE() << aside.size() << " files moved aside";
            continue;
        }
        EXPECT_TRUE(namedAsMovedAside(aside.begin()->first)) << aside.begin()->first;
        EXPECT_TRUE(aside.begin()->second == c.bytes) << "the moved file is not what was there";

        // The next instance to save writes a fresh file and leaves the moved one alone.
        EXPECT_TRUE(runOtherInstance({"set", "uiScale", "0.75"}).closed);
        EXPECT_EQ(storedValue("uiScale"), "0.75");
        EXPECT_EQ(movedAside(), aside);
        EXPECT_EQ(runOtherInstance({"open"}).output, "uiScale=0.75\n");
    }
}

TEST(UiSettings, AFileMovedAsideNeverReplacesAnEarlierOne)
{
    const std::string damage[] = {"<PROPERTIES><?x y?>first</PROPERTIES>",
                                  "<PROPERTIES><?x y?>second</PROPERTIES>",
                                  "<PROPERTIES><?x y?>third</PROPERTIES>"};
    // One already there under the name this minute would give, from something else.
    const auto now = juce::Time::getCurrentTime().formatted("%Y-%m-%d-%H%M");
    const auto taken = settingsPath().getSiblingFile("Mottlewisp.settings.unreadable-" + now);
    writeBytes(taken, "already here");

    for (const auto& bytes : damage)
    {
        writeBytes(settingsPath(), bytes);
        mw::MottlewispAudioProcessor instance;
        EXPECT_EQ(instance.parameters.state.getNumProperties(), 0);
    }

    std::multiset<std::string> kept;
    for (const auto& [name, bytes] : movedAside())
    {
        EXPECT_TRUE(namedAsMovedAside(name)) << name;
        kept.insert(bytes);
    }
    EXPECT_EQ(kept, (std::multiset<std::string>{"already here", damage[0], damage[1], damage[2]}));
    EXPECT_EQ(bytesOf(taken), "already here");
}

// An instance saves only what it changed: what another instance (another process) wrote after
// this one read the file stays, whichever saves last.
TEST(UiSettings, SavingKeepsWhatAnotherInstanceWroteMeanwhile)
{
    writeSettings([](juce::PropertiesFile& f) {
        f.setValue("uiScale", 1.25);
        f.setValue("uiGateExpanded", 0);
    });
    {
        mw::MottlewispAudioProcessor mine;
        ASSERT_DOUBLE_EQ((double) mine.parameters.state["uiScale"], 1.25);
        mine.uiSettings.settingsFile->setValue("uiScale", 0.75); // as the editor does on a resize

        // Meanwhile another instance, made after this one, collapses a section and closes.
        const auto other = runOtherInstance({"set", "uiLfoExpanded", "0"});
        ASSERT_TRUE(other.closed);
        EXPECT_EQ(other.output, "uiScale=1.25\nuiGateExpanded=0\n");
        EXPECT_EQ(storedValue("uiLfoExpanded"), "0");
        // And opens its section again, so the file no longer has what this one read.
        ASSERT_TRUE(runOtherInstance({"set", "uiGateExpanded", "1"}).closed);
    }

    EXPECT_EQ(storedValue("uiScale"), "0.75");
    EXPECT_EQ(storedValue("uiLfoExpanded"), "0");
    EXPECT_EQ(storedValue("uiGateExpanded"), "1");
    EXPECT_EQ(runOtherInstance({"open"}).output, "uiScale=0.75\nuiGateExpanded=1\nuiLfoExpanded=0\n");
}

// The preset folder: names, the file format, refused names, failed writes, hostile files.
#include "presets/PresetLibrary.h"
#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using mw::testing::setParameter;
using mw::testing::valueOf;

namespace
{
// A fresh preset folder of its own for each test, in the test process's own home.
struct Folder
{
    // The folder is taken under the test home with getNonexistentSibling, so a folder left over
    // from an earlier test is not reused and each test starts with an empty folder.
    Folder() : folder(juce::File(mw::testing::testHome()).getChildFile("presets").getNonexistentSibling())
    {
        folder.createDirectory();
    }
    // Removing the whole folder on exit leaves the home as it was found for the next test,
    // provided the folder is writable again by then.
    ~Folder() { folder.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }
    // Every file of the home, to show that nothing was written anywhere else.
    juce::StringArray everything() const
    {
        juce::StringArray all;
        // Lists the home recursively, both files and directories, and not just the preset folder,
        // so that a name such as "../../.bashrc" writing above the folder would show up as a new
        // path.
        for (const auto& f :
             folder.getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, true))
            all.add(f.getFullPathName());
        return all;
    }

    juce::File folder;
};
} // namespace

TEST(PresetLibrary, NamesAreListedIgnoringCaseWithoutSubfoldersOrOtherFiles)
{
    Folder f;
    // ".xml" is listed as the empty name and "a.b.xml" as "a.b": only the final extension is taken
    // off, and "notes.txt" is left out.
    for (const char* name : {"gamma.xml", "Beta.xml", "alpha.xml", ".xml", "notes.txt", "a.b.xml"})
        ASSERT_TRUE(f.file(name).replaceWithText("<Parameters/>"));
    // A directory whose name ends in .xml is not a preset, and "sub/deep.xml" shows that listing
    // does not go into subfolders.
    f.file("inner.xml").createDirectory();
    f.file("sub").createDirectory();
    f.file("sub/deep.xml").replaceWithText("<Parameters/>");

    // The order ignores case: "" sorts first, and "a.b" sorts before "alpha" because '.' sorts
    // before 'l'.
    const juce::StringArray expected{"", "a.b", "alpha", "Beta", "gamma"};
    EXPECT_EQ(mw::getPresetNames(f.folder).joinIntoString("|"), expected.joinIntoString("|"));
    // A folder that does not exist, or a default-constructed File, gives an empty list rather than
    // a failure.
    EXPECT_TRUE(mw::getPresetNames(f.file("missing")).isEmpty());
    EXPECT_TRUE(mw::getPresetNames({}).isEmpty());
}

TEST(PresetLibrary, ASavedPresetIsTheStateTreeWithItsName)
{
    Folder f;
    mw::MottlewispAudioProcessor p;
    setParameter(p, "grainMix1", 0.7f);
    // A UI property set directly on the state tree, without undo, must be saved along with the
    // parameters.
    p.parameters.state.setProperty("uiLfoExpanded", 0, nullptr);
    ASSERT_TRUE(mw::savePreset(f.folder, p.parameters, "Wide").wasOk());

    const auto text = f.file("Wide.xml").loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Parameters");
    EXPECT_EQ(xml->getStringAttribute("presetName"), "Wide");
    // presetName is the last attribute, written after the UI properties the tree already holds.
    EXPECT_EQ(xml->getAttributeName(xml->getNumAttributes() - 1), "presetName"); // after the UI properties
    EXPECT_EQ(xml->getIntAttribute("uiLfoExpanded", 1), 0);
    EXPECT_EQ(xml->getNumChildElements(), mw::kNumParameters);
    EXPECT_NEAR(xml->getChildByAttribute("id", "grainMix1")->getDoubleAttribute("value"), 0.7, 1e-6);

    // Saved again under the same name: replaced, without a question.
    setParameter(p, "grainMix1", 0.2f);
    ASSERT_TRUE(mw::savePreset(f.folder, p.parameters, "Wide").wasOk());
    EXPECT_NEAR(juce::parseXML(f.file("Wide.xml"))
                    ->getChildByAttribute("id", "grainMix1")
                    ->getDoubleAttribute("value"),
                0.2, 1e-6);
    // Saving over a preset leaves no backup or second file behind.
    EXPECT_EQ(f.folder.getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST(PresetLibrary, NamesThatCannotBeAFileInTheFolderAreRefusedAndNothingIsWritten)
{
    struct Case
    {
        juce::String name;
        const char* reason;
    };
    // reason is a fragment expected in the problem text, matched ignoring case. The limit counts
    // bytes, not characters: 252 x's are refused and 251 pass, and 126 copies of a two-byte é also
    // make 252 bytes and are refused. With ".xml" added, 251 bytes give a 255-byte file name.
    const Case refused[] = {
        {"../../.bashrc", "/"},
        {"a/b", "/"},
        {"a\\b", "\\"},
        {".hidden", "dot"},
        {".", "dot"},
        {"..", "dot"},
        {"tab\there", "control"},
        {"line\nbreak", "control"},
        {juce::String::repeatedString("x", 252), "too long"},
        {juce::String::repeatedString(juce::CharPointer_UTF8("\xc3\xa9"), 126), "too long"}, // 252 bytes
    };
    Folder f;
    mw::MottlewispAudioProcessor p;
    // Snapshot of the whole home, compared after all the refused saves.
    const auto before = f.everything();
    for (const auto& c : refused)
    {
        const auto problem = mw::presetNameProblem(c.name);
        EXPECT_TRUE(problem.containsIgnoreCase(c.reason)) << c.name << ": " << problem;
        const auto result = mw::savePreset(f.folder, p.parameters, c.name);
        EXPECT_TRUE(result.failed()) << c.name;
        // The save fails with exactly the presetNameProblem text, so the user sees the same reason
        // whichever of the two calls reports it.
        EXPECT_EQ(result.getErrorMessage(), problem);
    }
    // Nothing was created anywhere in the home, including the paths that lie outside the folder.
    EXPECT_EQ(f.everything(), before);

    // Everything else is kept exactly as typed.
    for (const juce::String& name :
         {juce::String(juce::CharPointer_UTF8("Pr\xc3\xa9sence \xc3\xbc\x62\x65r alles")),
          juce::String("UPPER lower 123 !@#$%^&()[]{}~'\""), juce::String("a.b"),
          juce::String("trailing dot."), juce::String::repeatedString("x", 251)})
    {
        // Non-ASCII letters, punctuation, inner and trailing dots, and a 251-byte name are all
        // accepted, and each is stored as name + ".xml".
        EXPECT_TRUE(mw::presetNameProblem(name).isEmpty()) << name;
        const auto saved = mw::savePreset(f.folder, p.parameters, name);
        ASSERT_TRUE(saved.wasOk()) << name << ": " << saved.getErrorMessage();
        EXPECT_TRUE(f.file(name + ".xml").existsAsFile()) << name;
        // The name comes back from the listing exactly as it was typed.
        EXPECT_TRUE(mw::getPresetNames(f.folder).contains(name)) << name;
    }
}

TEST(PresetLibrary, AFailedWriteLeavesTheOldPresetAndSaysWhy)
{
    Folder f;
    mw::MottlewispAudioProcessor p;
    ASSERT_TRUE(mw::savePreset(f.folder, p.parameters, "Keep").wasOk());
    const auto old = f.file("Keep.xml").loadFileAsString();

    // A full disk, as far as the writer can tell.
    setParameter(p, "grainMix0", 0.9f);
    juce::Result result = juce::Result::ok();
    {
        // The braces end the limit before the file is read back and checked.
        mw::testing::ScopedFileSizeLimit limit(1000);
        result = mw::savePreset(f.folder, p.parameters, "Keep");
    }
    EXPECT_TRUE(result.failed());
    // The message names the preset folder, so the user can tell where the write failed.
    EXPECT_TRUE(result.getErrorMessage().contains(f.folder.getFullPathName())) << result.getErrorMessage();
    EXPECT_EQ(f.file("Keep.xml").loadFileAsString(), old);
    // Only the old Keep.xml remains, unchanged: a failed write leaves no partial or temporary file
    // next to it.
    EXPECT_EQ(f.folder.getNumberOfChildFiles(juce::File::findFiles), 1); // no temporary file left

    // A folder that cannot be written to (root may write anywhere: then there is nothing to see).
    if (geteuid() != 0)
    {
        f.folder.setReadOnly(true);
        result = mw::savePreset(f.folder, p.parameters, "Keep");
        // Write access is restored before anything is checked, so the destructor can still delete
        // the folder.
        f.folder.setReadOnly(false);
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(f.file("Keep.xml").loadFileAsString(), old);
    }

    // A file where the folder should be: it cannot be made.
    const auto blocked = f.file("blocked");
    blocked.replaceWithText("not a folder");
    // The parent of the target folder is a regular file, so the folder cannot be created and the
    // save must report that rather than write somewhere else.
    result = mw::savePreset(blocked.getChildFile("Presets"), p.parameters, "X");
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("cannot be created")) << result.getErrorMessage();
}

TEST(PresetLibrary, LoadingChangesOnlyTheNamedParametersInOneUndoStep)
{
    Folder f;
    mw::MottlewispAudioProcessor p;
    // Alongside three real entries the file holds an unknown id, an element that is not PARAM, and
    // a uiScale property. Each of these must be ignored.
    f.file("Partial.xml").replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>
<Parameters presetName="Partial" uiScale="1.7" uiGateExpanded="0">
  <PARAM id="grainMix2" value="0.6"/>
  <PARAM id="bandCenter0" value="350"/>
  <PARAM id="grainSize1" value="250"/>
  <PARAM id="noSuchParameter" value="3"/>
  <OTHER id="grainMix3" value="0.9"/>
</Parameters>)");
    // Edits made just before, not yet recorded: they belong to the step before.
    p.beginUndoStep();
    // These edits come after beginUndoStep but before any new step, so the load has to open its
    // own step. The second undo below shows that they stayed in the earlier one.
    mw::setParameterValue(mw::testing::parameter(p, "grainMix3"), 0.1f);
    mw::setParameterValue(mw::testing::parameter(p, "grainSize1"), 50.0f);
    // Every value before the load, used to show that only the three named parameters moved.
    std::map<juce::String, float> before;
    for (const auto& id : mw::allParameterIds())
        before[id] = valueOf(p, id);

    const auto flags = mw::loadPreset(f.folder, "Partial", p.parameters, p);
    ASSERT_TRUE(flags.has_value());
    EXPECT_NEAR(valueOf(p, "grainMix2"), 0.6f, 1e-6f);
    EXPECT_NEAR(valueOf(p, "bandCenter0"), 350.0f, 0.5f);
    EXPECT_NEAR(valueOf(p, "grainSize1"), 250.0f, 1e-3f);
    // An OTHER element is skipped even though its id names a real parameter.
    EXPECT_NEAR(valueOf(p, "grainMix3"), 0.1f, 1e-6f); // not a PARAM child
    // No other parameter changed, so loading a partial preset leaves the rest of the sound as it
    // was.
    for (const auto& id : mw::allParameterIds())
    {
        if (id == "grainMix2" || id == "bandCenter0" || id == "grainSize1")
            continue;
        EXPECT_EQ(valueOf(p, id), before[id]) << id;
    }
    // The section flags come along, without undo; the scale does not.
    EXPECT_EQ((int) p.parameters.state["uiGateExpanded"], 0);
    EXPECT_FALSE(p.parameters.state.hasProperty("uiScale"));
    // The load is a step at once, not when the tree's timer runs.
    EXPECT_EQ(p.undoManager.getUndoDescription(), "Load Preset: Partial");

    // One undo puts back the pre-load values: grainMix2 0, bandCenter0 200, and grainSize1 50,
    // which is the edit made just before the load and not its default. uiGateExpanded stays 0
    // because flags are applied without undo.
    ASSERT_TRUE(p.undo());
    EXPECT_NEAR(valueOf(p, "grainMix2"), 0.0f, 1e-6f);
    EXPECT_NEAR(valueOf(p, "bandCenter0"), 200.0f, 0.5f);
    EXPECT_NEAR(valueOf(p, "grainSize1"), 50.0f, 1e-3f);
    EXPECT_EQ((int) p.parameters.state["uiGateExpanded"], 0);
    // The edits before are their own step.
    ASSERT_TRUE(p.undo());
    // The second undo reverts the pre-load edits, so grainSize1 is back at its default and
    // grainMix3 back at 0.
    auto& size = *p.parameters.getParameter("grainSize1");
    EXPECT_EQ(size.getValue(), size.getDefaultValue());
    EXPECT_NEAR(valueOf(p, "grainMix3"), 0.0f, 1e-6f);
}

TEST(PresetLibrary, ResetReturnsEveryParameterAndOneUndoBringsThemBack)
{
    mw::MottlewispAudioProcessor p;
    // The edits cover a mix, a band frequency, an LFO shape, a gate switch and the master level.
    const std::pair<const char*, float> edits[] = {{"grainMix0", 0.5f},
                                                   {"bandCenter3", 900.0f},
                                                   {"lfoShape1", 3.0f},
                                                   {"gateOn2", 1.0f},
                                                   {"masterOut", -6.0f}};
    for (const auto& [id, value] : edits)
        setParameter(p, id, value);

    // Straight after the edits, before the tree's timer has written them.
    mw::resetToDefaults(p.parameters, p);
    // Compared as normalised values, so every kind of parameter is checked the same way.
    for (auto* param : p.getParameters())
        EXPECT_EQ(param->getValue(), param->getDefaultValue()) << param->getName(100);
    EXPECT_EQ(p.undoManager.getUndoDescription(), "Reset");

    // A single undo restores all five edits, which shows the reset is recorded as one step.
    ASSERT_TRUE(p.undo());
    for (const auto& [id, value] : edits)
        EXPECT_NEAR(valueOf(p, id), value, 1e-3f) << id;
}

TEST(PresetLibrary, HostileFilesLoadWhatTheyCanOrChangeNothing)
{
    Folder f;
    // Only opening tags are written and none are closed, so any depth gives an unfinished
    // document.
    const auto deep = [](int levels) {
        std::string s; // grows in amortised steps; appending to a juce::String 200000 times does not
        for (int i = 0; i < levels; ++i)
            s += "<Parameters>";
        return juce::String(s);
    };
    // The random generator is seeded with 5, so the binary case is the same 5000 bytes on every
    // run.
    juce::MemoryBlock binary;
    juce::Random random(5);
    for (int i = 0; i < 5000; ++i)
    {
        const auto byte = (char) random.nextInt(256);
        binary.append(&byte, 1);
    }

    struct Case
    {
        const char* name;
        juce::String text;
        bool loads;
        std::vector<std::pair<const char*, float>> expected; // parameters after loading
    };
    const juce::String good = R"(<Parameters><PARAM id="grainMix1" value="0.5"/></Parameters>)";
    // Tracing "truncated": the first 40 characters of good end right after value=, so the file is
    // cut off mid-attribute, is refused, and grainMix1 keeps 0. Among the loading cases,
    // out-of-range values are clamped to their range ends, including ±1e39, which is beyond float
    // range, and for duplicates the last entry wins.
    const std::vector<Case> cases = {
        {"truncated", good.substring(0, 40), false, {{"grainMix1", 0.0f}}},
        {"empty", "", false, {}},
        {"binary", binary.toString(), false, {}},
        {"deeply nested", deep(200000), false, {}},
        {"nested just enough",
         deep(60) + "<PARAM id=\"grainMix1\" value=\"0.25\"/>",
         false,
         {{"grainMix1", 0.0f}}},
        {"another product",
         R"(<Preset><PARAM id="grainMix1" value="0.5"/></Preset>)",
         false,
         {{"grainMix1", 0.0f}}},
        {"lower-case root",
         R"(<parameters><PARAM id="grainMix1" value="0.5"/></parameters>)",
         true,
         {{"grainMix1", 0.5f}}},
        {"out of range",
         R"(<Parameters><PARAM id="bandCenter1" value="99999"/><PARAM id="grainSize1" value="-5"/>
                            <PARAM id="lfoShape1" value="42"/><PARAM id="grainDrive1" value="1e39"/>
                            <PARAM id="bandWidth1" value="-1e39"/></Parameters>)",
         true,
         {{"bandCenter1", 20000.0f},
          {"grainSize1", 1.0f},
          {"lfoShape1", 5.0f},
          {"grainDrive1", 1.0f},
          {"bandWidth1", 0.1f}}},
        {"not numbers",
         R"(<Parameters><PARAM id="grainMix1" value="abc"/><PARAM id="bandGain1" value="nan"/>
                           <PARAM id="bandWidth1" value="inf"/><PARAM id="grainPitch1"/></Parameters>)",
         true,
         {{"grainMix1", 0.0f}, {"bandGain1", 0.0f}, {"bandWidth1", 50.0f}, {"grainPitch1", 0.0f}}},
        {"duplicates, the later wins",
         R"(<Parameters><PARAM id="grainMix1" value="0.3"/>
                                          <PARAM id="grainMix1" value="0.4"/></Parameters>)",
         true,
         {{"grainMix1", 0.4f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mw::MottlewispAudioProcessor p;
        // bandGain1 is set to 0 first, so the expected 0 holds whether the "nan" entry is skipped
        // or read as 0.
        if (juce::String(c.name) == "not numbers")
            setParameter(p, "bandGain1", 0.0f);
        ASSERT_TRUE(f.file("hostile.xml").replaceWithText(c.text));
        EXPECT_EQ(mw::loadPreset(f.folder, "hostile", p.parameters, p).has_value(), c.loads);
        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR(valueOf(p, id), value, 1e-3f) << id;
        // Whatever a case did, every parameter stays finite.
        for (auto* param : p.getParameters())
            EXPECT_TRUE(std::isfinite(param->getValue()));
        juce::String why;
        // Text that parsePreset accepts directly holds only finite values, not only text that
        // reaches the parameters.
        if (const auto parsed = mw::parsePreset(c.text, why))
        {
            for (const auto& entry : parsed->entries)
                EXPECT_TRUE(std::isfinite(entry.value)) << entry.id;
        }
    }

    // Far too large to be a preset: refused before it is read.
    mw::MottlewispAudioProcessor p;
    {
        // FileOutputStream opens a file for appending, so moving to position 0 and truncating is
        // what starts it empty.
        juce::FileOutputStream out(f.file("huge.xml"));
        out.setPosition(0);
        out.truncate();
        out << "<Parameters>";
        const juce::String entry = "<PARAM id=\"grainMix1\" value=\"0.5\"/>\n";
        // 150000 entries of 36 bytes come to about 5.4 MB, which the next line checks is above
        // kMaxPresetFileBytes.
        for (int i = 0; i < 150000; ++i)
            out << entry;
        out << "</Parameters>";
    }
    ASSERT_GT(f.file("huge.xml").getSize(), mw::kMaxPresetFileBytes);
    // Refused on size alone, even though the XML is well formed.
    EXPECT_FALSE(mw::loadPreset(f.folder, "huge", p.parameters, p).has_value());
    EXPECT_EQ(valueOf(p, "grainMix1"), 0.0f);
    EXPECT_FALSE(mw::loadPreset(f.folder, "missing", p.parameters, p).has_value());
    // Neither the oversized file nor the missing one left an undo step.
    EXPECT_FALSE(p.undoManager.canUndo());
}

// A preset refused for what the parser could hang on says why.
TEST(PresetLibrary, AnInstructionInsideAnElementIsRefusedSayingWhy)
{
    Folder f;
    ASSERT_TRUE(
        f.file("instruction.xml")
            .replaceWithText(R"(<Parameters><?x?>text<PARAM id="grainMix1" value="0.5"/></Parameters>)"));
    juce::String error;
    // The reason for the refusal comes back through error.
    EXPECT_FALSE(mw::readPresetFile(f.file("instruction.xml"), error).has_value());
    EXPECT_TRUE(error.contains("processing instruction")) << error;
}

// A preset that cannot be loaded says why in words for the user; a damaged one is moved aside
// beside itself (out of the list, never to be saved over), anything else is left as it is.
TEST(PresetLibrary, APresetThatCannotBeLoadedSaysWhyAndADamagedOneIsMovedAside)
{
    struct Case
    {
        const char* what;
        std::function<void(const juce::File&)> make; // makes the file "Chosen.xml"
        const char* says;                            // part of what the user is told
        bool movedAside;
    };
    const juce::String good = R"(<Parameters><PARAM id="grainMix1" value="0.5"/></Parameters>)";
    const Case cases[] = {
        {"deleted since the list was made", [](const juce::File&) {}, "no longer in the preset folder",
         false},
        {"cut short",
         [&](const juce::File& file) { ASSERT_TRUE(file.replaceWithText(good.substring(0, 40))); },
         "is damaged: it is not a readable XML file", true},
        {"an instruction inside an element",
         [](const juce::File& file) {
             ASSERT_TRUE(
                 file.replaceWithText(R"(<Parameters><?x?>text<PARAM id="grainMix1"/></Parameters>)"));
         },
         "a processing instruction inside an element", true},
        {"another product's preset",
         [&](const juce::File& file) { ASSERT_TRUE(file.replaceWithText("<Preset/>")); },
         "is not a preset: it has a <Preset> root, not <Parameters>", false},
        {"far too large",
         [](const juce::File& file) {
             // kMaxPresetFileBytes spaces plus the two tags make a file 25 bytes over the limit.
             juce::FileOutputStream out(file);
             out << "<Parameters>" << juce::String::repeatedString(" ", (int) mw::kMaxPresetFileBytes)
                 << "</Parameters>";
         },
         "far too large to be a preset", false},
        // Opening a pipe waits for a writer: choosing it must not hang the host.
        {"a pipe of that name",
         [](const juce::File& file) { ASSERT_EQ(::mkfifo(file.getFullPathName().toRawUTF8(), 0644), 0); },
         "cannot be read", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Folder f;
        const auto file = f.file("Chosen.xml");
        c.make(file);
        mw::MottlewispAudioProcessor p;
        juce::String problem;
        std::optional<juce::NamedValueSet> loaded;
        // The load runs inside finishWithin, so a load that blocks, as opening the pipe could, is
        // reported under this case's name.
        mw::testing::finishWithin(
            30, c.what, [&] { loaded = mw::loadPreset(f.folder, "Chosen", p.parameters, p, &problem); });
        EXPECT_FALSE(loaded.has_value());
        EXPECT_TRUE(problem.contains(c.says)) << problem;
        // A failed load leaves the parameters untouched.
        EXPECT_EQ(valueOf(p, "grainMix1"), 0.0f);
        EXPECT_FALSE(p.undoManager.canUndo());

        // A moved-aside file keeps its old name and gains an ".unreadable-" suffix.
        const auto aside = f.folder.findChildFiles(juce::File::findFiles, false, "Chosen.xml.unreadable-*");
        // Only the two damaged cases are moved aside. A missing file, another product's preset, an
        // oversized file and a pipe are left where they are.
        EXPECT_EQ(aside.size(), c.movedAside ? 1 : 0);
        if (c.movedAside && aside.size() == 1)
        {
            EXPECT_TRUE(problem.contains("renamed \"" + aside[0].getFileName() + "\" in the preset folder"))
                << problem;
            EXPECT_FALSE(file.exists());
            // After the rename the name no longer ends in .xml, so the file drops out of the
            // preset list.
            EXPECT_TRUE(mw::getPresetNames(f.folder).isEmpty()) << "a moved-aside preset is listed";
        }
    }
}

// A preset the user keeps elsewhere and links to: saving over it writes where the link leads,
// and the link stays a link.
TEST(PresetLibrary, SavingOverAPresetThatIsALinkWritesWhereTheLinkLeads)
{
    Folder f;
    // The real file lives in a sibling folder outside the preset folder.
    const auto shared = f.folder.getSiblingFile("Shared").getChildFile("Lead.xml");
    ASSERT_TRUE(shared.getParentDirectory().createDirectory());
    ASSERT_TRUE(shared.replaceWithText(R"(<Parameters><PARAM id="grainMix1" value="0.5"/></Parameters>)"));
    const auto link = f.file("Lead.xml");
    // The link target is relative to the preset folder and leads into ../Shared.
    ASSERT_EQ(::symlink("../Shared/Lead.xml", link.getFullPathName().toRawUTF8()), 0);

    mw::MottlewispAudioProcessor p;
    setParameter(p, "grainMix1", 0.25f);
    ASSERT_TRUE(mw::savePreset(f.folder, p.parameters, "Lead").wasOk());

    struct stat info = {};
    // lstat examines the link itself rather than the file it points to.
    ASSERT_EQ(::lstat(link.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    juce::String error;
    const auto written = mw::readPresetFile(shared, error);
    ASSERT_TRUE(written.has_value()) << error;
    EXPECT_EQ(written->rootProperties["presetName"].toString(), "Lead");
    // The preset is still listed under the link's name.
    EXPECT_EQ(mw::getPresetNames(f.folder), juce::StringArray{"Lead"});
    // No temporary file is left beside the target either.
    EXPECT_EQ(shared.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1); // no temporary

    setParameter(p, "grainMix1", 0.0f);
    // Loading through the link reads what the save wrote, so grainMix1 goes from 0 back to 0.25.
    ASSERT_TRUE(mw::loadPreset(f.folder, "Lead", p.parameters, p).has_value());
    EXPECT_NEAR(valueOf(p, "grainMix1"), 0.25f, 1e-6f);
}

// The renderer's --preset by name (the user's folder first, then the factory bank) and
// --list-presets.
#include "RenderToolRunner.h"

#include "presets/FactoryPresets.h"

using namespace mw::testing::render_tool;

namespace
{
// Renders a short tone through a preset with a fixed seed; the output's bytes, empty on failure.
juce::MemoryBlock renderThrough(const juce::String& preset, const juce::String& outName)
{
    // The input tone is written only when it is missing, so every render in this file reads the
    // same stereo 48 kHz file of 12000 frames (a quarter of a second).
    const auto in = scratch("tone.wav"), out = scratch(outName);
    if (!in.existsAsFile())
        writeWav(in, 2, 48000.0, 12000);
    // Seed 4 is fixed so that two renders with the same settings give the same bytes, which is
    // what lets the tests compare outputs with EXPECT_EQ.
    juce::StringArray args{in.getFullPathName(), out.getFullPathName(), "--seed", "4"};
    // An empty preset adds no --preset at all, which gives the plain render that other outputs are
    // compared against.
    if (preset.isNotEmpty())
        args.addArray({"--preset", preset});
    const auto r = runRenderer(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // On failure the exit code has already been reported with the output; the empty block lets
    // callers tell a failed render apart with ASSERT_FALSE(isEmpty()).
    return r.exitCode == 0 ? bytesOf(out) : juce::MemoryBlock();
}

// Throws instead of indexing past the end, so a factory bank with too few presets fails the test
// with a message rather than reading out of range.
const mw::FactoryPreset& factoryPreset(size_t index)
{
    const auto& bank = mw::factoryPresets();
    if (bank.size() <= index)
        throw std::runtime_error("the factory bank has fewer than " + std::to_string(index + 1) + " presets");
    return bank[index];
}
} // namespace

TEST(RenderPresetNames, AFactoryNameRendersThatPresetUntilAUserPresetTakesTheName)
{
    const auto& factory = factoryPreset(0);
    const auto factoryFile = scratch("factory copy.xml");
    // A file copy of the factory preset lets a render by name be compared with a render of the
    // same XML given by path.
    ASSERT_TRUE(factoryFile.replaceWithText(factory.xml));

    const auto plain = renderThrough({}, "plain.wav");
    const auto byName = renderThrough(factory.name, "by-name.wav");
    ASSERT_FALSE(byName.isEmpty());
    // The same bytes by name and by file show that the name was resolved to that factory preset.
    EXPECT_EQ(byName, renderThrough(factoryFile.getFullPathName(), "by-file.wav"));
    // Differing from the plain render shows that the preset changed the sound, so the equality
    // above is not two unchanged renders.
    EXPECT_NE(byName, plain);

    // A user preset now takes the factory preset's name with different values.
    saveUserPreset(factory.name, {{"masterOut", -30.0f}, {"grainMix2", 0.9f}});
    const auto userFile = userPresetFolder().getChildFile(factory.name + ".xml");
    ASSERT_TRUE(userFile.existsAsFile());
    const auto userByName = renderThrough(factory.name, "user-by-name.wav");
    ASSERT_FALSE(userByName.isEmpty());
    EXPECT_EQ(userByName, renderThrough(userFile.getFullPathName(), "user-by-file.wav"));
    // Differing from the factory render shows that the user's folder is searched first for a name.
    EXPECT_NE(userByName, byName);
}

TEST(RenderPresetNames, AUserPresetRendersByItsName)
{
    saveUserPreset("Quiet Wash", {{"masterOut", -24.0f}});
    const auto byName = renderThrough("Quiet Wash", "quiet-by-name.wav");
    ASSERT_FALSE(byName.isEmpty());
    EXPECT_EQ(byName, renderThrough(userPresetFolder().getChildFile("Quiet Wash.xml").getFullPathName(),
                                    "quiet-by-file.wav"));
    // The user preset must really change the sound, or the name and file renders could match only
    // because both ignored it.
    EXPECT_NE(byName, renderThrough({}, "plain.wav"));
}

TEST(RenderPresetNames, FilesInTheWorkingFolderComeBeforeNames)
{
    // A user preset and a file in the working folder share a name: the file is what was meant.
    saveUserPreset("Loud", {{"masterOut", 6.0f}});
    const auto folder = scratch("cwd");
    ASSERT_TRUE(folder.createDirectory());
    // This file has no .xml extension, so only its place in the working folder makes it a file
    // rather than a name.
    folder.getChildFile("Loud").replaceWithText(
        "<Parameters><PARAM id=\"masterOut\" value=\"-40\"/></Parameters>");
    folder.getChildFile("soft.xml")
        .replaceWithText("<Parameters><PARAM id=\"masterOut\" value=\"-20\"/></Parameters>");

    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The renderer starts in the current working folder, so relative names are resolved here; the
    // previous folder is put back before the later renders by absolute path.
    ASSERT_TRUE(folder.setAsCurrentWorkingDirectory());
    const auto fileNamedLikeAPreset = renderThrough("Loud", "cwd-loud.wav");
    const auto relativeFile = renderThrough("soft.xml", "cwd-soft.wav");
    const auto missingRelativeFile =
        runRenderer({"--demo", scratch("never.wav").getFullPathName(), "--preset", "missing.xml"});
    previous.setAsCurrentWorkingDirectory();

    EXPECT_EQ(fileNamedLikeAPreset,
              renderThrough(folder.getChildFile("Loud").getFullPathName(), "abs-loud.wav"));
    EXPECT_NE(fileNamedLikeAPreset,
              renderThrough(userPresetFolder().getChildFile("Loud.xml").getFullPathName(), "user-loud.wav"));
    EXPECT_EQ(relativeFile, renderThrough(folder.getChildFile("soft.xml").getFullPathName(), "abs-soft.wav"));
    // Text ending in .xml is a file, never looked up as a name.
    EXPECT_NE(missingRelativeFile.exitCode, 0);
    EXPECT_TRUE(missingRelativeFile.output.contains("does not exist")) << missingRelativeFile.output;
    // The error comes before any output file is created.
    EXPECT_FALSE(scratch("never.wav").exists());
}

TEST(RenderPresetNames, AnUnknownNameSaysWhereItLookedAndSuggestsTheNearest)
{
    const auto& factory = factoryPreset(0);
    saveUserPreset("Granular Rain", {{"grainMix0", 0.5f}});
    const auto out = scratch("never.wav");
    // Each error message must name the user folder it searched.
    const auto userPlace = userPresetFolder().getFullPathName();

    struct Case
    {
        juce::String typed;
        juce::String suggested; // empty: nothing near, --list-presets suggested instead
    };
    // The cases cover one character dropped, the whole name in the other case (lower case if the
    // name is already all upper), a swapped pair, a lower-case prefix, and 32 letters near no
    // name, which expects a pointer to --list-presets instead.
    const std::vector<Case> cases{
        {factory.name.dropLastCharacters(1), factory.name},
        {factory.name.toUpperCase() == factory.name ? factory.name.toLowerCase() : factory.name.toUpperCase(),
         factory.name},
        {"Granular Rian", "Granular Rain"},
        {"granular", "Granular Rain"},
        {"qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed.toStdString());
        const auto r = runRenderer({"--demo", out.getFullPathName(), "--preset", c.typed});
        EXPECT_NE(r.exitCode, 0);
        // The typed text is quoted exactly, as the user wrote it, after the program's prefix.
        EXPECT_TRUE(r.output.startsWith("mottlewisp-render: unknown preset \"" + c.typed + "\"")) << r.output;
        EXPECT_TRUE(r.output.contains(userPlace)) << r.output;
        EXPECT_TRUE(r.output.contains("no factory preset")) << r.output;
        if (c.suggested.isNotEmpty())
            EXPECT_TRUE(r.output.fromFirstOccurrenceOf("did you mean ", false, false)
                            .contains("\"" + c.suggested + "\""))
                << r.output;
        else
            EXPECT_TRUE(r.output.contains("--list-presets")) << r.output;
        // Trailing newlines are trimmed first; any newline left means the message took more than
        // one line.
        EXPECT_EQ(r.output.trimEnd().indexOfChar('\n'), -1) << "more than one line: " << r.output;
        EXPECT_FALSE(out.exists());
    }
}

TEST(RenderPresetNames, ABrokenUserPresetIsReportedRatherThanPassedOver)
{
    // Under its own name and under a factory preset's: either way the user's file is the one meant.
    const auto& factory = factoryPreset(0);
    const auto out = scratch("never.wav");
    for (const auto& name : {juce::String("Half Written"), factory.name})
    {
        SCOPED_TRACE(name.toStdString());
        // The second name gives a user file that carries a factory preset's name, which must still
        // be reported instead of falling back to the bank.
        const auto file = userPresetFolder().getChildFile(name + ".xml");
        // create() also makes the user preset folder if no earlier test has made it.
        ASSERT_TRUE(file.create().wasOk());
        // The XML is cut off before its closing tags, so it cannot be parsed.
        ASSERT_TRUE(file.replaceWithText("<Parameters><PARAM id=\"grainMix0\" value=\"1\""));
        const auto r = runRenderer({"--demo", out.getFullPathName(), "--preset", name});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.output.contains(file.getFullPathName())) << r.output;
        EXPECT_TRUE(r.output.contains("not a readable XML file")) << r.output;
        EXPECT_FALSE(out.exists());
    }
}

TEST(RenderPresetNames, WithoutAHomeFolderNamesComeFromTheFactoryBankAlone)
{
    const auto& factory = factoryPreset(0);
    const auto out = scratch("never.wav");
    // HOME is empty for the rest of this test, so the renderer has no user preset folder to list
    // or search.
    mw::testing::ScopedEnv home("HOME", "");

    const auto listed = runRenderer({"--list-presets"});
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_TRUE(listed.output.contains("no home folder")) << listed.output;
    // The list separates kind and name with two spaces; exactly one matching line means the bank
    // is still listed in full.
    EXPECT_EQ(linesWith(listed, "factory  " + factory.name).size(), 1) << listed.output;

    // A factory name still renders without a home folder.
    EXPECT_FALSE(renderThrough(factory.name, "no-home.wav").isEmpty());

    const auto unknown = runRenderer({"--demo", out.getFullPathName(), "--preset", "No Such Preset Here"});
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_TRUE(unknown.output.contains("no user preset folder")) << unknown.output;
}

TEST(RenderPresetNames, TheListShowsUserAndFactoryPresetsAndWhichUserOneTakesAFactoryName)
{
    const auto& shadowed = factoryPreset(0);
    const auto& installed = factoryPreset(1);
    saveUserPreset("My Own Sound", {{"grainMix1", 0.4f}});
    saveUserPreset(shadowed.name, {{"masterOut", -12.0f}});
    // The bank's own copy, as it is put into the user's folder for the preset box.
    ASSERT_TRUE(userPresetFolder().getChildFile(installed.name + ".xml").replaceWithText(installed.xml));

    const auto r = runRenderer({"--list-presets"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.output.contains(userPresetFolder().getFullPathName())) << r.output;

    EXPECT_EQ(linesWith(r, "My Own Sound").size(), 1) << r.output;
    EXPECT_TRUE(linesWith(r, "My Own Sound")[0].trim().startsWith("user ")) << r.output;

    // The name is wrapped in spaces so that a longer name containing it does not match.
    const auto shadowLines = linesWith(r, " " + shadowed.name + "  ");
    ASSERT_EQ(shadowLines.size(), 1) << r.output;
    EXPECT_TRUE(shadowLines[0].trim().startsWith("user ")) << r.output;
    EXPECT_TRUE(shadowLines[0].contains("in place of the factory preset")) << r.output;

    for (const auto& preset : mw::factoryPresets())
    {
        if (preset.name == shadowed.name)
            continue;
        SCOPED_TRACE(preset.name.toStdString());
        const auto lines = linesWith(r, "factory  " + preset.name);
        // At least one line, because another name that begins with this one also matches the
        // search.
        ASSERT_GE(lines.size(), 1) << r.output;
        // Exactly this name (another may begin with it).
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [&](const juce::String& line) { return line.trim() == "factory  " + preset.name; }),
            1)
            << r.output;
    }
    // Every name once: the user presets, and the factory ones no user preset replaces.
    const int listed = linesWith(r, "  user     ").size() + linesWith(r, "  factory  ").size();
    EXPECT_EQ(listed, (int) mw::factoryPresets().size() + 1) << r.output;
}

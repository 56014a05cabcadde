// The renderer's batches: every input through every preset into one folder.
#include "RenderToolRunner.h"

#include "presets/FactoryPresets.h"

#include <functional>

using namespace mw::testing::render_tool;

namespace
{
struct Input
{
    const char* name;
    int channels;
    double rate;
    int samples; // short, so that a batch takes a moment
};
// Each input lasts 0.4 s: 17640 / 44100, 19200 / 48000 and 38400 / 96000 are all 0.4, so the three
// differ only in channel count and rate.
const Input kInputs[] = {
    {"mono44", 1, 44100.0, 17640}, {"stereo48", 2, 48000.0, 19200}, {"stereo96", 2, 96000.0, 38400}};

class RenderBatch : public ::testing::Test
{
protected:
    // Runs before each test. It saves the user preset, writes the three inputs and writes the
    // broken file, so that every batch sees the same four inputs. Any failure here stops the test
    // before it runs the renderer.
    void SetUp() override
    {
        ASSERT_FALSE(mw::factoryPresets().empty());
        // The second preset is the first factory preset.
        // ASeededBatchRendersWhatSingleRendersWithThatSeedDo checks that its output differs from
        // that of "Quiet Grains".
        factoryName = mw::factoryPresets().front().name;
        ASSERT_NO_FATAL_FAILURE(saveUserPreset("Quiet Grains", {{"masterOut", -18.0f}, {"grainMix1", 0.8f}}));
        for (const auto& input : kInputs)
            ASSERT_NO_FATAL_FAILURE(writeWav(in(input.name), input.channels, input.rate, input.samples));
        // The file starts with "RIFF" like a WAV file but holds only text, so it is an input that
        // is found but cannot be read.
        ASSERT_TRUE(broken().replaceWithText("RIFF, but nothing an audio reader takes"));
    }

    // Creates the folder on each call, so SetUp can write into the paths that in() and broken()
    // return.
    static juce::File inDir()
    {
        const auto dir = scratch("in");
        dir.createDirectory();
        return dir;
    }
    static juce::File in(const juce::String& name) { return inDir().getChildFile(name + ".wav"); }
    static juce::File broken() { return inDir().getChildFile("broken.wav"); }
    // Not created here. AnOutDirThatCannotBeWrittenFailsEachRenderByName and
    // WithoutPresetsEachInputKeepsItsNameAndTheDemoIsCalledDemo rely on the renderer to create it,
    // or to fail at it.
    static juce::File outDir(const juce::String& name = "out") { return scratch(name); }

    // Flag and name alternate, so entries 2p and 2p+1 select preset p alone. For example, p = 1
    // gives "--preset" and the factory name.
    juce::StringArray presetArgs() const { return {"--preset", "Quiet Grains", "--preset", factoryName}; }
    juce::StringArray presetNames() const { return {"Quiet Grains", factoryName}; }

    // The three inputs and the broken one through both presets.
    Result runBatch(const juce::File& dir, juce::StringArray extra = {}) const
    {
        // A fixed seed makes repeated runs byte-identical, which the rerun, single-render and
        // job-count comparisons depend on. The extra arguments come after the presets and before
        // the inputs.
        juce::StringArray args{"--out-dir", dir.getFullPathName(), "--seed", "11"};
        args.addArray(presetArgs());
        args.addArray(extra);
        for (const auto& input : kInputs)
            args.add(in(input.name).getFullPathName());
        args.add(broken().getFullPathName());
        return runRenderer(args);
    }

    juce::File output(const juce::File& dir, const Input& input, const juce::String& preset) const
    {
        // For example, mono44 through "Quiet Grains" gives "mono44__Quiet Grains.wav": the input's
        // name, two underscores, the preset's name.
        return dir.getChildFile(juce::String(input.name) + "__" + preset + ".wav");
    }

    // Every output of the batch into dir is named on exactly one line of r, which `says` accepts.
    void expectOneLineEach(const Result& r, const juce::File& dir,
                           const std::function<bool(const juce::String& line)>& says) const
    {
        for (const auto& input : kInputs)
            for (const auto& preset : presetNames())
            {
                // ASSERT_EQ keeps lines[0] from being read when no line matches. It returns only
                // from this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
                const auto lines = linesWith(r, output(dir, input, preset).getFullPathName());
                ASSERT_EQ(lines.size(), 1) << r.output;
                EXPECT_TRUE(says(lines[0])) << r.output;
            }
    }

    juce::String factoryName;
};
} // namespace

TEST_F(RenderBatch, EveryInputGoesThroughEveryPresetAndABrokenFileIsReportedOnce)
{
    const auto dir = outDir();
    const auto r = runBatch(dir);
    // The broken input fails, so the batch as a whole exits nonzero even though the other renders
    // succeed.
    EXPECT_NE(r.exitCode, 0) << r.output;

    // 3 readable inputs times 2 presets gives 6 outputs. Any seventh file would be something the
    // renderer left behind.
    EXPECT_EQ(filesIn(dir), 6) << r.output; // no temporary files left behind
    for (const auto& input : kInputs)
        for (const auto& preset : presetNames())
        {
            const auto file = output(dir, input, preset);
            SCOPED_TRACE(file.getFullPathName().toStdString());
            const auto info = inspect(file);
            EXPECT_EQ(info.rate, input.rate);
            EXPECT_EQ(info.channels, input.channels);
            // The test expects the output to have exactly as many frames as its input, with no
            // tail added by default.
            EXPECT_EQ(info.length, input.samples);
            EXPECT_TRUE(info.isFloat);
            EXPECT_EQ(linesWith(r, file.getFullPathName()).size(), 1) << r.output;
        }

    // The broken file fails under both presets but is named on only one line.
    const auto errors = linesWith(r, "broken.wav");
    ASSERT_EQ(errors.size(), 1) << r.output;
    EXPECT_TRUE(errors[0].startsWith("mottlewisp-render: cannot read " + broken().getFullPathName()))
        << r.output;
    // The 2 failures are the broken file under each of the two presets.
    EXPECT_EQ(linesWith(r, "6 rendered, 0 skipped (already there), 2 failed").size(), 1) << r.output;
}

TEST_F(RenderBatch, ASecondRunKeepsWhatIsThereAndForceRendersAgain)
{
    const auto dir = outDir();
    // An empty folder at the start means the count of 6 that follows comes from this run alone.
    ASSERT_EQ(filesIn(dir), 0);
    runBatch(dir);
    ASSERT_EQ(filesIn(dir), 6);

    // Dated in the past, so that a rewrite shows however fast it comes.
    const juce::Time past(2001, 0, 1, 0, 0);
    std::map<juce::String, juce::MemoryBlock> before;
    for (const auto& file : dir.findChildFiles(juce::File::findFiles, false))
    {
        ASSERT_TRUE(file.setLastModificationTime(past));
        // Snapshots each file's bytes by name, so the reruns can be compared against the first
        // render.
        before[file.getFileName()] = bytesOf(file);
    }

    const auto again = runBatch(dir);
    EXPECT_NE(again.exitCode, 0); // the broken input is still broken
    EXPECT_EQ(linesWith(again, "0 rendered, 6 skipped (already there), 2 failed").size(), 1) << again.output;
    // One "Kept " line for each existing output.
    EXPECT_EQ(linesWith(again, "Kept ").size(), 6) << again.output;
    EXPECT_EQ(filesIn(dir), 6);
    for (const auto& file : dir.findChildFiles(juce::File::findFiles, false))
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        // An unchanged time from 2001 shows that the file was not rewritten.
        EXPECT_EQ(file.getLastModificationTime(), past);
        EXPECT_EQ(bytesOf(file), before[file.getFileName()]);
    }

    const auto forced = runBatch(dir, {"--force"});
    EXPECT_EQ(linesWith(forced, "6 rendered, 0 skipped (already there), 2 failed").size(), 1)
        << forced.output;
    EXPECT_EQ(filesIn(dir), 6);
    for (const auto& file : dir.findChildFiles(juce::File::findFiles, false))
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        // A time later than 2001 shows that --force rewrote every file.
        EXPECT_GT(file.getLastModificationTime(), past);
        EXPECT_EQ(bytesOf(file), before[file.getFileName()]); // the same seed: the same render
    }
}

TEST_F(RenderBatch, ASeededBatchRendersWhatSingleRendersWithThatSeedDo)
{
    const auto dir = outDir();
    runBatch(dir);
    for (const auto& input : kInputs)
        for (int p = 0; p < 2; ++p)
        {
            const auto batchFile = output(dir, input, presetNames()[p]);
            SCOPED_TRACE(batchFile.getFullPathName().toStdString());
            // The same path is reused in each iteration. Each single render writes over the
            // previous one.
            const auto single = scratch("single.wav");
            const auto r = runRenderer({in(input.name).getFullPathName(), single.getFullPathName(), "--seed",
                                        "11", presetArgs()[2 * p], presetArgs()[2 * p + 1]});
            ASSERT_EQ(r.exitCode, 0) << r.output;
            const auto batchBytes = bytesOf(batchFile);
            // Requiring more bytes than samples rules out two files that are equal only because
            // both are empty or truncated.
            EXPECT_GT(batchBytes.getSize(), (size_t) input.samples);
            EXPECT_EQ(batchBytes, bytesOf(single));
        }
    // The two presets sound different, or the comparison above proves little.
    EXPECT_NE(bytesOf(output(dir, kInputs[1], presetNames()[0])),
              bytesOf(output(dir, kInputs[1], presetNames()[1])));
}

TEST_F(RenderBatch, OneJobOrThreeAtOnceWriteTheSameFiles)
{
    const auto one = outDir("one"), three = outDir("three");
    const auto r1 = runBatch(one, {"--jobs", "1"});
    // The same batch with three jobs at once must produce the same bytes as with one, so the job
    // count does not affect the results.
    const auto r3 = runBatch(three, {"--jobs", "3"});
    EXPECT_EQ(linesWith(r1, "6 rendered").size(), 1) << r1.output;
    EXPECT_EQ(linesWith(r3, "6 rendered").size(), 1) << r3.output;
    ASSERT_EQ(filesIn(one), 6);
    for (const auto& file : one.findChildFiles(juce::File::findFiles, false))
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        EXPECT_EQ(bytesOf(file), bytesOf(three.getChildFile(file.getFileName())));
    }
}

TEST_F(RenderBatch, WithoutPresetsEachInputKeepsItsNameAndTheDemoIsCalledDemo)
{
    // Neither level of "deep/er" exists yet, so the renderer must create nested folders.
    const auto dir = outDir("deep/er");
    const auto r = runRenderer({"--out-dir", dir.getFullPathName(), "--demo", in("mono44").getFullPathName(),
                                in("stereo96").getFullPathName()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // 3 renders: the two inputs under their own names, plus the demo.
    EXPECT_EQ(linesWith(r, "3 rendered, 0 skipped (already there), 0 failed").size(), 1) << r.output;
    EXPECT_EQ(filesIn(dir), 3);
    EXPECT_EQ(inspect(dir.getChildFile("mono44.wav")).channels, 1);
    EXPECT_EQ(inspect(dir.getChildFile("stereo96.wav")).rate, 96000.0);
    const auto demo = inspect(dir.getChildFile("demo.wav"));
    EXPECT_EQ(demo.rate, 48000.0);
    // 8 s at 48 kHz is 384000 frames.
    EXPECT_EQ(demo.length, 8 * 48000);
}

TEST_F(RenderBatch, OutputsThatWouldMeetAreRefusedBeforeAnyRender)
{
    const auto dir = outDir();
    // The AIFF-named copy shares the stem "mono44" with the WAV input, so both would map to
    // "mono44__Quiet Grains.wav".
    const auto aiff = inDir().getChildFile("mono44.aiff");
    ASSERT_TRUE(in("mono44").copyFileTo(aiff));
    const auto inputInOutDir = dir.getChildFile("here.wav");
    ASSERT_TRUE(dir.createDirectory());
    // Without presets the output keeps the input's name, so here.wav would land on itself.
    ASSERT_TRUE(in("stereo48").copyFileTo(inputInOutDir));

    struct Case
    {
        juce::StringArray args;
        juce::String message;
    };
    // Each case must be refused with one message line before any render starts. The third case has
    // no preset, so here.wav would write over itself.
    const std::vector<Case> cases{
        {{in("mono44").getFullPathName(), aiff.getFullPathName(), "--preset", "Quiet Grains"},
         "mono44.wav through \"Quiet Grains\" and mono44.aiff through \"Quiet Grains\" would both write " +
             dir.getChildFile("mono44__Quiet Grains.wav").getFullPathName()},
        {{in("mono44").getFullPathName(), "--preset", "Quiet Grains", "--preset", "Quiet Grains"},
         "would both write " + dir.getChildFile("mono44__Quiet Grains.wav").getFullPathName()},
        {{inputInOutDir.getFullPathName(), in("stereo96").getFullPathName()},
         "here.wav would write over the input " + inputInOutDir.getFullPathName()},
        {{in("mono44").getFullPathName(), "--preset", "Quiet Grains", "--set", "grainSze0=10"},
         "unknown parameter grainSze0"},
        {{in("mono44").getFullPathName(), "--preset", "Quiet Grains", "--preset", "Quiet Granes"},
         "unknown preset \"Quiet Granes\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" ").toStdString());
        auto args = c.args;
        // The output folder is appended after the inputs and flags, so these arguments are
        // accepted in any order.
        args.addArray({"--out-dir", dir.getFullPathName()});
        const auto r = runRenderer(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.output.startsWith("mottlewisp-render: ")) << r.output;
        EXPECT_TRUE(r.output.contains(c.message)) << r.output;
        EXPECT_EQ(r.output.trimEnd().indexOfChar('\n'), -1) << "more than one line: " << r.output;
        // The one file is here.wav, placed there above. No case rendered anything.
        EXPECT_EQ(filesIn(dir), 1); // the input put there, nothing rendered
    }
}

// A folder that cannot be written, made so that it holds for root too (the tests may run as root,
// which file permissions do not stop): below a regular file, or a regular file itself.
TEST_F(RenderBatch, AnOutDirThatCannotBeWrittenFailsEachRenderByName)
{
    const auto file = scratch("a-file");
    ASSERT_TRUE(file.replaceWithText("not a folder"));
    // A folder below a regular file, then the regular file used as a folder. Neither can be
    // created, even by root.
    for (const auto& dir : {file.getChildFile("out"), file})
    {
        SCOPED_TRACE(dir.getFullPathName().toStdString());
        const auto r = runBatch(dir);
        EXPECT_NE(r.exitCode, 0);
        // All 8 fail: the 6 that cannot be written and the broken file's 2.
        EXPECT_EQ(linesWith(r, "0 rendered, 0 skipped (already there), 8 failed").size(), 1) << r.output;
        ASSERT_NO_FATAL_FAILURE(expectOneLineEach(r, dir, [](const juce::String& line) {
            return line.startsWith("mottlewisp-render: cannot write ");
        }));
        // The renderer must not write over the file that stands where the folder should be.
        EXPECT_EQ(file.loadFileAsString(), "not a folder");
    }
}

TEST_F(RenderBatch, AFullDiskFailsEachRenderAndLeavesNoPartialFile)
{
    const auto dir = outDir();
    ASSERT_TRUE(dir.createDirectory());
    // This earlier file sits at the path of one of the batch's outputs, so it shows whether a
    // failed render disturbs what it would replace.
    const auto earlier = output(dir, kInputs[0], "Quiet Grains");
    ASSERT_TRUE(earlier.replaceWithText("an earlier render"));

    // The renderer inherits a file size limit below every output's size: as far as its writes can
    // tell, the disk fills up partway through each.
    Result r{};
    {
        // The inner block ties the limit to this one run, so the checks that follow read files
        // without it. 20000 bytes lies below the size of every output.
        mw::testing::ScopedFileSizeLimit limit(20000);
        ASSERT_TRUE(limit.ok());
        // --force makes the batch try to replace the earlier file rather than keep it.
        r = runBatch(dir, {"--force"});
    }
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(linesWith(r, "0 rendered, 0 skipped (already there), 8 failed").size(), 1) << r.output;
    ASSERT_NO_FATAL_FAILURE(expectOneLineEach(
        r, dir, [](const juce::String& line) { return line.endsWith("failed: File too large"); }));
    // Only the earlier file remains. No partial output or temporary file was left behind.
    EXPECT_EQ(filesIn(dir), 1);
    EXPECT_EQ(earlier.loadFileAsString(), "an earlier render");
}

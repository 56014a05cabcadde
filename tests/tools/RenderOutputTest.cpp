// What the renderer leaves in its output folder when a write is cut short, when it is interrupted
// or killed, when other renderers write into the same folder, and for the longest names.
#include "RenderToolRunner.h"

using namespace mw::testing::render_tool;

namespace
{
constexpr int kToneSamples = 24000; // half a second at 48 kHz

juce::File freshFolder(const juce::String& name)
{
    const auto dir = scratch(name);
    dir.deleteRecursively();
    dir.createDirectory();
    return dir;
}

juce::File tone(const juce::String& name = "tone.wav")
{
    const auto file = scratch("in").getChildFile(name);
    file.getParentDirectory().createDirectory();
    writeWav(file, 2, 48000.0, kToneSamples);
    return file;
}

// A file a test waits for: one of a folder's files that was not there before.
juce::File newFileIn(const juce::File& dir, const juce::Array<juce::File>& before)
{
    for (const auto& file : dir.findChildFiles(juce::File::findFiles, false))
        if (!before.contains(file))
            return file;
    return {};
}
} // namespace

// A file size limit (ulimit -f, or a full disk, as the writes see it) that bites anywhere: in the
// last stretch the writer keeps buffered, at the last byte, at the first write out of the buffer.
TEST(RenderOutput, AWriteCutShortFailsTheRenderAndLeavesTheEarlierFileAsItWas)
{
    const auto in = tone();
    const auto reference = scratch("reference.wav");
    const auto plain = runRenderer({in.getFullPathName(), reference.getFullPathName(), "--seed", "3"});
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    const auto fullSize = reference.getSize();
    ASSERT_GT(fullSize, 100000);

    const auto earlier = scratch("earlier.wav");
    writeWav(earlier, 1, 44100.0, 1000);
    const auto earlierBytes = bytesOf(earlier);

    for (const juce::int64 limit : {fullSize - 2000, fullSize - 1, (juce::int64) 70000, (juce::int64) 1000})
    {
        SCOPED_TRACE("file size limit " + std::to_string(limit) + " of " + std::to_string(fullSize));
        const ProcessSetting limited{limit, false, {}};

        // One render over an earlier output.
        const auto dir = freshFolder("single");
        const auto out = dir.getChildFile("out.wav");
        ASSERT_TRUE(earlier.copyFileTo(out));
        RenderProcess single({in.getFullPathName(), out.getFullPathName(), "--seed", "3"}, limited);
        const auto r = single.finish();
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(r.output.startsWith("mottlewisp-render: writing " + out.getFullPathName() +
                                        " failed: File too large"))
            << r.output;
        EXPECT_EQ(r.output.trimEnd().indexOfChar('\n'), -1) << "more than one line: " << r.output;
        EXPECT_EQ(bytesOf(out), earlierBytes);
        EXPECT_EQ(filesIn(dir), 1);

        // A batch: the failed render leaves nothing, so the next batch renders it rather than
        // keeping it as already there.
        const auto batchDir = freshFolder("batch");
        RenderProcess batch({"--out-dir", batchDir.getFullPathName(), "--seed", "3", in.getFullPathName()},
                            limited);
        const auto b = batch.finish();
        EXPECT_EQ(b.exitCode, 1) << b.output;
        EXPECT_EQ(linesWith(b, "0 rendered, 0 skipped (already there), 1 failed").size(), 1) << b.output;
        EXPECT_EQ(filesIn(batchDir), 0);
        const auto again =
            runRenderer({"--out-dir", batchDir.getFullPathName(), "--seed", "3", in.getFullPathName()});
        EXPECT_EQ(linesWith(again, "1 rendered, 0 skipped (already there), 0 failed").size(), 1)
            << again.output;
        EXPECT_EQ(bytesOf(batchDir.getChildFile("tone.wav")), bytesOf(reference));
    }

    // The limit at the full size takes the whole render: the limits above are what failed them.
    const auto dir = freshFolder("exact");
    RenderProcess exact({in.getFullPathName(), dir.getChildFile("out.wav").getFullPathName(), "--seed", "3"},
                        {fullSize, false, {}});
    const auto r = exact.finish();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(bytesOf(dir.getChildFile("out.wav")), bytesOf(reference));
}

// An output cut short before (by an older program, or a copy that was stopped) has a header that
// claims more than the file holds: it is no render, and a batch renders it again.
TEST(RenderOutput, ABatchRendersAgainAnOutputThatHoldsLessThanItsHeaderClaims)
{
    const auto in = tone();
    const auto dir = freshFolder("out");
    ASSERT_EQ(runRenderer({"--out-dir", dir.getFullPathName(), "--seed", "3", in.getFullPathName()}).exitCode,
              0);
    const auto out = dir.getChildFile("tone.wav");
    const auto whole = bytesOf(out);
    ASSERT_TRUE(isWholeWav(out));

    ASSERT_TRUE(out.replaceWithData(whole.getData(), whole.getSize() - 2000));
    ASSERT_FALSE(isWholeWav(out));
    const auto r = runRenderer({"--out-dir", dir.getFullPathName(), "--seed", "3", in.getFullPathName()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(linesWith(r, "Rendering " + out.getFullPathName() + " again").size(), 1) << r.output;
    EXPECT_EQ(linesWith(r, "1 rendered, 0 skipped (already there), 0 failed").size(), 1) << r.output;
    EXPECT_EQ(bytesOf(out), whole);

    // A whole one is kept.
    const auto kept = runRenderer({"--out-dir", dir.getFullPathName(), "--seed", "3", in.getFullPathName()});
    EXPECT_EQ(linesWith(kept, "0 rendered, 1 skipped (already there), 0 failed").size(), 1) << kept.output;
}

// Ctrl-C, a kill by the system or by GNU parallel, a closed terminal: the renders in progress
// leave nothing, the earlier outputs stay, and the program ends as the signal ends programs.
TEST(RenderOutput, ASignalRemovesTheRendersInProgressAndEndsTheProgramAsSignalsDo)
{
    const auto in = tone();
    const auto earlier = scratch("earlier.wav");
    writeWav(earlier, 1, 44100.0, 1000);

    struct Case
    {
        int signal;
        bool batch;
    };
    for (const auto& c : {Case{SIGINT, true}, Case{SIGTERM, true}, Case{SIGHUP, true}, Case{SIGINT, false},
                          Case{SIGTERM, false}})
    {
        SCOPED_TRACE(juce::String(strsignal(c.signal)) + (c.batch ? " in a batch" : " in a single render"));
        const auto dir = freshFolder("out");
        juce::StringArray args{"--seed", "3", "--tail", "3600"}; // long enough to be stopped midway
        if (c.batch)
        {
            // Three renders at once over earlier outputs, which --force replaces only when done.
            for (const auto* name : {"a", "b", "c"})
            {
                ASSERT_TRUE(in.copyFileTo(in.getSiblingFile(juce::String(name) + ".wav")));
                ASSERT_TRUE(earlier.copyFileTo(dir.getChildFile(juce::String(name) + ".wav")));
                args.add(in.getSiblingFile(juce::String(name) + ".wav").getFullPathName());
            }
            args.addArray({"--out-dir", dir.getFullPathName(), "--force", "--jobs", "3"});
        }
        else
        {
            ASSERT_TRUE(earlier.copyFileTo(dir.getChildFile("a.wav")));
            args.addArray({in.getFullPathName(), dir.getChildFile("a.wav").getFullPathName()});
        }
        const auto before = dir.findChildFiles(juce::File::findFiles, false);

        RenderProcess renderer(args);
        juce::File temporary;
        ASSERT_TRUE(waitFor([&] {
            temporary = newFileIn(dir, before);
            return temporary.getSize() > 100000;
        })) << "no render in progress";
        renderer.signal(c.signal);
        const auto r = renderer.finish();

        EXPECT_EQ(r.exitCode, 128 + c.signal) << r.output;
        EXPECT_FALSE(temporary.exists()) << temporary.getFullPathName();
        EXPECT_EQ(dir.findChildFiles(juce::File::findFiles, false).size(), before.size());
        for (const auto& file : before)
            EXPECT_EQ(bytesOf(file), bytesOf(earlier)) << file.getFullPathName();
    }
}

// Batches spread over machines write into one shared folder at once. A run removes what a killed
// run left there, and never a file that another run, stopped or slow, is still writing.
TEST(RenderOutput, ARunRemovesWhatAKilledRunLeftButNeverWhatALiveRunIsWriting)
{
    const auto in = tone();
    const auto dir = freshFolder("shared");
    const auto run = [&](const juce::String& name, const juce::String& tail) {
        const auto input = in.getSiblingFile(name + ".wav");
        EXPECT_TRUE(in.copyFileTo(input));
        return juce::StringArray{"--out-dir", dir.getFullPathName(),  "--seed", "3", "--tail",
                                 tail,        input.getFullPathName()};
    };

    // Killed outright (SIGKILL, a machine that went down): its temporary stays behind.
    juce::File leftOver;
    {
        RenderProcess killed(run("killed", "3600"));
        ASSERT_TRUE(waitFor([&] { return (leftOver = newFileIn(dir, {})).getSize() > 100000; }));
        killed.signal(SIGKILL);
        EXPECT_EQ(killed.finish().exitCode, 128 + SIGKILL);
    }
    ASSERT_TRUE(leftOver.existsAsFile());
    EXPECT_TRUE(leftOver.getFileName().startsWith(".")) << "a temporary a glob would take for an output";

    // The next run into the folder removes it; stopped (Ctrl-Z) while it writes, it keeps its own.
    RenderProcess stopped(run("stopped", "20"));
    juce::File live;
    ASSERT_TRUE(waitFor([&] {
        live = newFileIn(dir, {leftOver});
        return !leftOver.exists() && live.existsAsFile();
    }));
    stopped.signal(SIGSTOP);
    ASSERT_TRUE(live.getFileName().startsWith(".")) << "the run finished before it could be stopped";

    // Another run into the folder meanwhile renders and leaves the stopped run's file alone.
    const auto other = runRenderer(run("other", "0"));
    EXPECT_EQ(other.exitCode, 0) << other.output;
    EXPECT_TRUE(live.existsAsFile()) << "another run removed a temporary that a live run was writing";

    stopped.signal(SIGCONT);
    const auto r = stopped.finish();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(linesWith(r, "removed 1 temporary file an interrupted render left in " + dir.getFullPathName())
                  .size(),
              1)
        << r.output;
    for (const auto* name : {"stopped.wav", "other.wav"})
        EXPECT_TRUE(isWholeWav(dir.getChildFile(name))) << name;
    EXPECT_EQ(inspect(dir.getChildFile("stopped.wav")).length, kToneSamples + 20 * 48000);
    EXPECT_EQ(filesIn(dir), 2);
}

// A temporary name that grew with the output's would not fit where the output's name just does.
TEST(RenderOutput, AnyNameTheFileSystemTakesCanBeWritten)
{
    const auto in = tone(juce::String::repeatedString("n", 240) + ".wav");
    const auto dir = freshFolder("long");

    const auto single = dir.getChildFile(juce::String::repeatedString("s", 251) + ".wav"); // 255 bytes
    const auto r = runRenderer({in.getFullPathName(), single.getFullPathName()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(isWholeWav(single));

    const auto batch = runRenderer({"--out-dir", dir.getFullPathName(), in.getFullPathName()});
    EXPECT_EQ(batch.exitCode, 0) << batch.output;
    EXPECT_TRUE(isWholeWav(dir.getChildFile(in.getFileName())));
    EXPECT_EQ(filesIn(dir), 2);
}

// The offline renderer run as a program, the way a user runs it.
#include "RenderToolRunner.h"

#include "core/ParameterText.h"
#include "editor/EditorContent.h"
#include "support/PresetDialogs.h"

using namespace mw::testing::render_tool;

TEST(RenderTool, HelpDescribesEveryOption)
{
    // --help succeeds and must mention every option in the list below.
    const auto r = runRenderer({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--preset", "--set", "--bpm", "--seed", "--block-size", "--tail", "--demo",
                               "--list-presets", "--out-dir", "--jobs", "--force"})
        EXPECT_TRUE(r.output.contains(option)) << option;
}

TEST(RenderTool, TheDemoRendersReproduciblyWithASeed)
{
    const auto a = scratch("demo-a.wav"), b = scratch("demo-b.wav"), c = scratch("demo-c.wav");
    // Runs a and b share seed 7 and c uses seed 8 with the same settings, so equal bytes for a and
    // b and different bytes for c show that the seed alone decides the randomness.
    const auto ra = runRenderer({"--demo", a.getFullPathName(), "--seed", "7", "--set", "grainMix1=0.8"});
    ASSERT_EQ(ra.exitCode, 0) << ra.output;
    // A successful render prints a summary that includes the peak and the speed against real time.
    EXPECT_TRUE(ra.output.contains("peak")) << ra.output;
    EXPECT_TRUE(ra.output.contains("real time")) << ra.output;
    ASSERT_EQ(runRenderer({"--demo", b.getFullPathName(), "--seed", "7", "--set", "grainMix1=0.8"}).exitCode,
              0);
    ASSERT_EQ(runRenderer({"--demo", c.getFullPathName(), "--seed", "8", "--set", "grainMix1=0.8"}).exitCode,
              0);

    juce::MemoryBlock da, db, dc;
    a.loadFileAsData(da);
    b.loadFileAsData(db);
    c.loadFileAsData(dc);
    EXPECT_EQ(da, db);
    EXPECT_NE(da, dc);

    const auto info = inspect(a);
    EXPECT_EQ(info.rate, 48000.0);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bits, 32);
    EXPECT_TRUE(info.isFloat);
    // The demo is 8 s at 48 kHz, 384000 frames, written as stereo 32-bit float.
    EXPECT_EQ(info.length, 8 * 48000);
}

TEST(RenderTool, FilesKeepTheirRateAndMonoStaysMono)
{
    const auto in = scratch("tone.wav"), out = scratch("tone-out.wav");
    // Mono input of 22050 frames at 44.1 kHz (0.5 s); a 0.5 s tail adds 22050 more, so 44100
    // frames in all, even though blocks of 100 frames do not divide 22050 evenly.
    writeWav(in, 1, 44100.0, 22050);
    const auto r =
        runRenderer({in.getFullPathName(), out.getFullPathName(), "--tail", "0.5", "--block-size", "100"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.output.contains("mono")) << r.output;
    const auto info = inspect(out);
    EXPECT_EQ(info.rate, 44100.0);
    EXPECT_EQ(info.channels, 1);
    EXPECT_TRUE(info.isFloat);
    EXPECT_EQ(info.length, 22050 + 22050);
}

TEST(RenderTool, PresetThenSetsInTheirOrder)
{
    const auto preset = scratch("quiet.xml");
    // CRLF line ends, an XML declaration and an unknown parameter id must all be accepted, since
    // the render with this preset has to succeed.
    preset.replaceWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters presetName=\"quiet\">\r\n"
        "  <PARAM id=\"masterOut\" value=\"-48\"/>\r\n  <PARAM id=\"noSuchParameter\" value=\"1\"/>\r\n"
        "</Parameters>\r\n");
    const auto plain = scratch("plain.wav"), quiet = scratch("quiet.wav"), restored = scratch("restored.wav");
    ASSERT_EQ(runRenderer({"--demo", plain.getFullPathName(), "--seed", "1"}).exitCode, 0);
    ASSERT_EQ(
        runRenderer({"--demo", quiet.getFullPathName(), "--seed", "1", "--preset", preset.getFullPathName()})
            .exitCode,
        0);
    // The --set after the preset brings back the plain render's bytes, so sets apply after the
    // preset and the unknown id in the preset changed nothing.
    ASSERT_EQ(runRenderer({"--demo", restored.getFullPathName(), "--seed", "1", "--preset",
                           preset.getFullPathName(), "--set", "masterOut=0"})
                  .exitCode,
              0);

    juce::MemoryBlock p, q, r;
    plain.loadFileAsData(p);
    quiet.loadFileAsData(q);
    restored.loadFileAsData(r);
    EXPECT_NE(p, q);
    EXPECT_EQ(p, r);
}

TEST(RenderTool, BadInputGetsAOneLineErrorAndNoOutput)
{
    const auto notAudio = scratch("notes.wav");
    notAudio.replaceWithText("these are not samples");
    const auto truncatedPreset = scratch("broken.xml");
    truncatedPreset.replaceWithText("<Parameters><PARAM id=\"grainMix0\" value=\"1\"");
    const auto foreignPreset = scratch("foreign.xml");
    foreignPreset.replaceWithText("<MidiMap/>");
    const auto out = scratch("never.wav");
    const auto preset = scratch("fine.xml");
    preset.replaceWithText("<Parameters><PARAM id=\"masterOut\" value=\"-6\"/></Parameters>");

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    // Every case must fail with a one-line message that begins with the program's name; the seed
    // accepts only a whole number from 0 to 4294967295, so "1e3" is rejected rather than read as
    // 1000.
    const std::vector<Case> cases{
        {{scratch("missing.wav").getFullPathName(), out.getFullPathName()}, "does not exist"},
        {{notAudio.getFullPathName(), out.getFullPathName()}, "not a WAV or AIFF"},
        {{"--demo", out.getFullPathName(), "--set", "grainSze0=10"},
         "unknown parameter grainSze0 (did you mean grainSize0?)"},
        {{"--demo", out.getFullPathName(), "--set", "bandCenter0=30000"}, "outside the range of bandCenter0"},
        {{"--demo", out.getFullPathName(), "--set", "gateOn1=maybe"}, "gateOn1 expects on or off"},
        {{"--demo", out.getFullPathName(), "--set", "lfoShape2=Square"},
         "lfoShape2 expects one of Sine, Saw+"},
        {{"--demo", out.getFullPathName(), "--set", "grainMix0=loud"}, "grainMix0 expects a number"},
        {{"--demo", out.getFullPathName(), "--set", "grainMix0"}, "--set expects ID=VALUE"},
        {{"--demo", out.getFullPathName(), "--preset", truncatedPreset.getFullPathName()},
         "not a readable XML file"},
        {{"--demo", out.getFullPathName(), "--preset", foreignPreset.getFullPathName()},
         "root, not <Parameters>"},
        {{"--demo", out.getFullPathName(), "--preset", scratch("none.xml").getFullPathName()},
         "does not exist"},
        {{"--demo", scratch("no/such/folder/out.wav").getFullPathName()}, "does not exist"},
        {{"--demo", out.getFullPathName(), "--bpm", "fast"}, "--bpm expects a number"},
        {{"--demo", out.getFullPathName(), "--block-size", "0"}, "--block-size must be between"},
        {{"--demo"}, "--demo needs an output file"},
        {{"--frobnicate", "x.wav", "y.wav"}, "unknown option --frobnicate"},
        {{"only-one.wav"}, "expected an input and an output file"},
        {{"--demo", out.getFullPathName(), "--preset", preset.getFullPathName(), "--preset",
          preset.getFullPathName()},
         "several --preset options need --out-dir"},
        {{"--out-dir", out.getParentDirectory().getFullPathName()}, "--out-dir needs at least one input"},
        {{"--out-dir", out.getParentDirectory().getFullPathName(), "--demo", "--jobs", "0"},
         "--jobs must be between"},
        // A count that is not a whole number is a mistake, not something to round.
        {{"--out-dir", out.getParentDirectory().getFullPathName(), "--demo", "--jobs", "2.7"},
         "--jobs expects a whole number, not \"2.7\""},
        {{"--demo", out.getFullPathName(), "--block-size", "512.5"}, "--block-size expects a whole number"},
        {{"--demo", out.getFullPathName(), "--seed", "1.5"}, "--seed expects a whole number"},
        {{"--demo", out.getFullPathName(), "--seed", "1e3"}, "--seed expects a whole number"},
        {{"--demo", out.getFullPathName(), "--seed", "-1"}, "--seed must be between 0 and 4294967295"},
        {{"--demo", out.getFullPathName(), "--seed", "4294967296"},
         "--seed must be between 0 and 4294967295"},
        {{"--demo", out.getFullPathName(), "--jobs", "two"}, "--jobs expects a whole number"},
    };

    // The scratch folder is counted before the cases, so a temporary file left by any failed run
    // would change the count at the end.
    const auto before = filesIn(out.getParentDirectory());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" ").toStdString());
        const auto r = runRenderer(c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.output.contains(c.message)) << r.output;
        EXPECT_TRUE(r.output.startsWith("mottlewisp-render: ")) << r.output;
        EXPECT_EQ(r.output.trimEnd().indexOfChar('\n'), -1) << "more than one line: " << r.output;
        EXPECT_FALSE(out.exists());
    }
    EXPECT_EQ(filesIn(out.getParentDirectory()), before); // no temporary files left behind
}

TEST(RenderTool, AFailedRenderLeavesAnExistingOutputAlone)
{
    const auto out = scratch("existing.wav");
    out.replaceWithText("the previous render");
    // The unknown parameter is rejected before anything is written, so the existing text file
    // survives unchanged.
    const auto r = runRenderer({"--demo", out.getFullPathName(), "--set", "noSuch=1"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(out.loadFileAsString(), "the previous render");

    // A successful render then replaces that same file with a real stereo WAV.
    const auto ok = runRenderer({"--demo", out.getFullPathName(), "--seed", "3"});
    ASSERT_EQ(ok.exitCode, 0) << ok.output;
    EXPECT_EQ(inspect(out).channels, 2);
}

TEST(RenderTool, AWriteThatFailsHalfwayLeavesNoOutputAndTheOldFileIntact)
{
    const auto out = scratch("limited.wav");
    out.replaceWithText("the previous render");
    const auto before = filesIn(out.getParentDirectory());

    // The child inherits a file size limit far below the render's size (and ignores the
    // signal that would otherwise end it), so its writes start failing partway.
    Result r{};
    {
        // 200000 bytes is far below the demo's audio data (8 s × 48000 frames × 2 channels × 4
        // bytes = 3072000 bytes); the limit is lifted when the scope ends.
        mw::testing::ScopedFileSizeLimit limit(200000);
        ASSERT_TRUE(limit.ok());
        r = runRenderer({"--demo", out.getFullPathName(), "--seed", "1"});
    }

    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("failed")) << r.output;
    EXPECT_EQ(out.loadFileAsString(), "the previous render");
    // The same file count shows that the partly written temporary was removed.
    EXPECT_EQ(filesIn(out.getParentDirectory()), before);
}

TEST(RenderTool, TempoReachesTheSyncedSettings)
{
    const auto slow = scratch("slow.wav"), fast = scratch("fast.wav");
    // The gate is synced to a 1/16 division, so its timing depends on the tempo; only the second
    // render sets --bpm 90.
    const juce::StringArray common{"--seed", "2", "--set", "gateOn0=on", "--set", "gateDiv0=1/16"};
    auto args = common;
    args.insert(0, slow.getFullPathName());
    args.insert(0, "--demo");
    ASSERT_EQ(runRenderer(args).exitCode, 0);
    args = common;
    args.addArray({"--demo", fast.getFullPathName(), "--bpm", "90"});
    ASSERT_EQ(runRenderer(args).exitCode, 0);
    juce::MemoryBlock a, b;
    slow.loadFileAsData(a);
    fast.loadFileAsData(b);
    // Different bytes show that --bpm reached the synced gate.
    EXPECT_NE(a, b);
}

TEST(RenderTool, APresetSavedInTheEditorRendersLikeTheSameSettingsSetOneByOne)
{
    MOTTLEWISP_SKIP_WITHOUT_DISPLAY(); // for the save dialog
    // Settings made in the editor and saved there through its dialog.
    mw::MottlewispAudioProcessor processor;
    // Values are given as text and parsed as a user's entries would be, so the same strings can be
    // passed to --set unchanged.
    const std::pair<const char*, const char*> settings[] = {
        {"grainMix1", "0.7"},       {"grainDensity1", "40"}, {"bandCenter2", "3000"}, {"gateOn2", "on"},
        {"gateDiv2", "1/16"},       {"lfoOn0", "on"},        {"lfoShape0", "Tri"},    {"lfoD_ctr0", "0.8"},
        {"grainPitchSpread1", "7"}, {"masterMix", "0.8"}};
    for (const auto& [id, text] : settings)
    {
        auto* parameter = processor.parameters.getParameter(id);
        const auto parsed = mw::parseParameterValue(*parameter, text);
        ASSERT_TRUE(parsed.value.has_value()) << id;
        mw::setParameterValue(*parameter, *parsed.value);
    }
    {
        // The editor is destroyed at the end of this block, once the dialog has saved the preset
        // into the test home's preset folder.
        mw::MottlewispEditorContent content(processor);
        mw::testing::saveThroughDialog(content, "Render Check");
    }
    const auto preset =
        juce::File(mw::testing::testHome()).getChildFile("Documents/Mottlewisp/Presets/Render Check.xml");
    ASSERT_TRUE(preset.existsAsFile());

    const auto viaPreset = scratch("via-preset.wav"), viaSets = scratch("via-sets.wav");
    ASSERT_EQ(runRenderer({"--demo", viaPreset.getFullPathName(), "--seed", "9", "--preset",
                           preset.getFullPathName()})
                  .exitCode,
              0);
    juce::StringArray arguments{"--demo", viaSets.getFullPathName(), "--seed", "9"};
    for (const auto& [id, text] : settings)
        arguments.addArray({"--set", juce::String(id) + "=" + text});
    ASSERT_EQ(runRenderer(arguments).exitCode, 0);

    // The same sound. Not bit for bit: a parameter set through the host's normalised value
    // (as a preset sets every one) can sit one rounding step from its pristine default, which
    // moves a gate ramp by as much.
    const auto read = [](const juce::File& file) {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
        juce::AudioBuffer<float> audio((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    };
    // Both renders use seed 9, so any difference comes only from how the values were set.
    const auto a = read(viaPreset), b = read(viaSets);
    ASSERT_EQ(a.getNumSamples(), b.getNumSamples());
    // More than one second at 48 kHz, so the comparison covers a real stretch of audio.
    ASSERT_GT(a.getNumSamples(), 48000);
    float largest = 0.0f, peak = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            largest = std::max(largest, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
            peak = std::max(peak, std::abs(a.getSample(ch, i)));
        }
    // A clear peak rules out two silent renders, which would match for any settings.
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(largest, 1e-6f); // below -120 dB
}

// "--" ends the options, so that a file whose name starts with a dash can be rendered.
TEST(RenderTool, TwoDashesEndTheOptions)
{
    const auto dir = scratch("dashes");
    ASSERT_TRUE(dir.createDirectory());
    writeWav(dir.getChildFile("-x.wav"), 1, 44100.0, 4410);
    // No file size limit, all cores, and the dashes folder as the working folder, so the relative
    // names resolve there.
    const ProcessSetting inDir{-1, false, dir};

    // After "--" both names are files even though they start with a dash; without --tail the
    // output is as long as the input, 4410 frames.
    RenderProcess single({"--seed", "1", "--", "-x.wav", "-y.wav"}, inDir);
    const auto r = single.finish();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(inspect(dir.getChildFile("-y.wav")).length, 4410);

    // The relative out folder is made inside the working folder, and the output keeps the input's
    // name.
    RenderProcess batch({"--out-dir", "out", "--", "-x.wav"}, inDir);
    const auto b = batch.finish();
    EXPECT_EQ(b.exitCode, 0) << b.output;
    EXPECT_EQ(inspect(dir.getChildFile("out/-x.wav")).length, 4410);

    RenderProcess without({"-x.wav", "-z.wav"}, inDir);
    const auto w = without.finish();
    // Without "--", a leading dash is read as an option and the usage error exits with 1.
    EXPECT_EQ(w.exitCode, 1);
    EXPECT_TRUE(w.output.contains("unknown option -x.wav")) << w.output;
}

// Every worker holds a processor, and its memory, while it works: never more of them than renders.
TEST(RenderTool, NoMoreRendersRunAtOnceThanThereAreRenders)
{
    // Two copies of 0.1 s of stereo audio; the one-hour tail keeps each render running long enough
    // to be counted.
    const auto a = scratch("a.wav"), b = scratch("b.wav");
    writeWav(a, 2, 48000.0, 4800);
    ASSERT_TRUE(a.copyFileTo(b));

    // The program's threads while it renders, counted while it is stopped midway.
    const auto threadsRendering = [](juce::StringArray args) {
        const auto dir = scratch("out");
        dir.deleteRecursively();
        args.addArray({"--out-dir", dir.getFullPathName(), "--tail", "3600"});
        RenderProcess renderer(args);
        // More than 100000 bytes in the first output means rendering is under way; SIGSTOP then
        // freezes the thread count, and the RenderProcess destructor kills and reaps the stopped
        // child.
        const bool rendering = waitFor([&] {
            const auto files = dir.findChildFiles(juce::File::findFiles, false);
            return !files.isEmpty() && files[0].getSize() > 100000;
        });
        renderer.signal(SIGSTOP);
        EXPECT_TRUE(rendering);
        return renderer.threads();
    };
    // One job is the baseline; 64 jobs for one input and the default both match it, because no
    // more workers start than there are renders.
    const int oneJob = threadsRendering({"--jobs", "1", a.getFullPathName()});
    EXPECT_EQ(threadsRendering({"--jobs", "64", a.getFullPathName()}), oneJob);
    EXPECT_EQ(threadsRendering({a.getFullPathName()}), oneJob);
    // A worker is a thread: two renders with two jobs show one more.
    EXPECT_EQ(threadsRendering({"--jobs", "2", a.getFullPathName(), b.getFullPathName()}), oneJob + 1);
}

// More renders at once than the cores the program may use (taskset, a container) only share them:
// said once, on standard error.
TEST(RenderTool, MoreRendersAtOnceThanCoresIsSaidOnce)
{
    const auto a = scratch("a.wav"), b = scratch("b.wav");
    writeWav(a, 2, 48000.0, 4800);
    ASSERT_TRUE(a.copyFileTo(b));

    struct Case
    {
        juce::StringArray args;
        int notes;
    };
    const std::vector<Case> cases{
        {{"--jobs", "2", a.getFullPathName(), b.getFullPathName()}, 1},
        {{"--jobs", "2", a.getFullPathName()}, 0},       // one render: one job
        {{a.getFullPathName(), b.getFullPathName()}, 0}, // by default, one job per core
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.joinIntoString(" ").toStdString());
        const auto dir = scratch("out");
        dir.deleteRecursively();
        auto args = c.args;
        args.addArray({"--out-dir", dir.getFullPathName()});
        // The renderer is pinned to one core, so two jobs for two renders exceed the cores; two
        // jobs for one render drop to one job, and by default one core means one job, so neither
        // of those prints the note.
        RenderProcess renderer(args, {-1, true, {}});
        const auto r = renderer.finish();
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // The count must match exactly, which checks that the note appears once and not once per
        // render.
        EXPECT_EQ(linesWith(r, "note: 2 renders at once on 1 processor core").size(), (size_t) c.notes)
            << r.output;
    }
}

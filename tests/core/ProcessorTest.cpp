#include "core/PluginProcessor.h"
#include "support/ExpectedParameters.h"
#include "support/HeapInUse.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>
#include <vector>

using mw::testing::TestPlayHead;

TEST(Processor, AnswersTheHostsFixedQuestions)
{
    mw::MottlewispAudioProcessor p;
    EXPECT_EQ(p.getName(), "Mottlewisp");
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_FALSE(p.supportsMPE());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getBypassParameter(), nullptr);
}

TEST(Processor, ProgramsAreASingleUnnamedOne)
{
    mw::MottlewispAudioProcessor p;
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    p.setCurrentProgram(3);
    p.changeProgramName(0, "Renamed");
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    for (int index : {-1, 0, 1, 99})
        EXPECT_EQ(p.getProgramName(index), juce::String()) << index;
}

TEST(Processor, HasOneStereoInputAndOutputBus)
{
    mw::MottlewispAudioProcessor p;
    ASSERT_EQ(p.getBusCount(true), 1);
    ASSERT_EQ(p.getBusCount(false), 1);
    auto* in = p.getBus(true, 0);
    auto* out = p.getBus(false, 0);
    EXPECT_EQ(in->getName(), "Input");
    EXPECT_EQ(out->getName(), "Output");
    EXPECT_EQ(in->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(out->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(in->isEnabledByDefault());
    EXPECT_TRUE(out->isEnabledByDefault());
    EXPECT_FALSE(p.canAddBus(true));
    EXPECT_FALSE(p.canRemoveBus(false));
}

// The layouts the engine plays as a listener expects are taken: stereo, a mono input heard on
// both sides, mono. Any other (a side dropped, surround or discrete channels the bands never
// reach, a bus switched off) is refused, and a refused layout leaves the last one taken.
TEST(Processor, TakesOnlyTheLayoutsItPlays)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool taken;
    };
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), true},
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::stereo(), false},
        {Set::stereo(), Set::disabled(), false},
        {Set::disabled(), Set::mono(), false},
        {Set::disabled(), Set::disabled(), false},
        {Set::createLCR(), Set::createLCR(), false},
        {Set::quadraphonic(), Set::quadraphonic(), false},
        {Set::create5point0(), Set::create5point0(), false},
        {Set::create5point1(), Set::create5point1(), false},
        {Set::create7point1(), Set::create7point1(), false},
        {Set::discreteChannels(2), Set::discreteChannels(2), false},
        {Set::stereo(), Set::create5point1(), false},
        {Set::mono(), Set::quadraphonic(), false},
        {Set::create5point1(), Set::stereo(), false},
    };
    mw::MottlewispAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        const auto name = (c.in.getDescription() + " to " + c.out.getDescription()).toStdString();
        const auto before = p.getBusesLayout();
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.taken) << name;
        EXPECT_EQ(p.setBusesLayout(layout), c.taken) << name;
        EXPECT_TRUE(p.getBusesLayout() == (c.taken ? layout : before)) << name;
    }
}

namespace
{
// Whether a parameter object is of the type a row gives it.
bool hasType(juce::AudioProcessorParameter* parameter, mw::ParamType type)
{
    switch (type)
    {
        case mw::ParamType::Float: return dynamic_cast<juce::AudioParameterFloat*>(parameter) != nullptr;
        case mw::ParamType::Bool: return dynamic_cast<juce::AudioParameterBool*>(parameter) != nullptr;
        case mw::ParamType::Choice: return dynamic_cast<juce::AudioParameterChoice*>(parameter) != nullptr;
    }
    return false;
}
} // namespace

// Every ID the handles look up, band parameters and global ones, finds a parameter of its row's
// type in the tree.
TEST(Processor, EveryHandleIsTheParameterOfItsId)
{
    mw::MottlewispAudioProcessor p;
    const auto& table = mw::bandParameterTable();
    for (int b = 0; b < mw::kNumBands; ++b)
    {
        for (int i = 0; i < mw::kNumBandParams; ++i)
        {
            auto* expected = p.parameters.getParameter(mw::bandParamId(i, b));
            ASSERT_NE(expected, nullptr) << mw::bandParamId(i, b);
            EXPECT_TRUE(hasType(expected, table[(size_t) i].type)) << mw::bandParamId(i, b);
        }
    }
    for (const auto& row : mw::globalParameterTable())
    {
        auto* expected = p.parameters.getParameter(row.id);
        ASSERT_NE(expected, nullptr) << row.id;
        EXPECT_TRUE(hasType(expected, row.type)) << row.id;
    }
    auto* hiMidCentre = dynamic_cast<juce::AudioParameterFloat*>(
        p.parameters.getParameter(mw::bandParamId(mw::BandParam::bandCenter, 2)));
    ASSERT_NE(hiMidCentre, nullptr);
    EXPECT_EQ(hiMidCentre->paramID, "bandCenter2");
    EXPECT_EQ(hiMidCentre->getName(100), "HiMid Center");
    EXPECT_EQ(p.handles.dryIn->paramID, "dryIn");
    EXPECT_EQ(p.handles.limiterOn->paramID, "limiterOn");
    EXPECT_EQ(p.handles.dryIn, p.parameters.getParameter("dryIn"));
    EXPECT_EQ(p.handles.masterMix, p.parameters.getParameter("masterMix"));
    EXPECT_EQ(p.handles.masterOut, p.parameters.getParameter("masterOut"));
    EXPECT_EQ(p.handles.limiterOn, p.parameters.getParameter("limiterOn"));
}

namespace
{
// Every setting of a band the engine reads, written out apart from the parameter model: the
// parameter it comes from and how to read it from the settings.
struct EngineSetting
{
    juce::String baseId;
    std::function<float(const mw::BandSettings&)> read;
};

std::vector<EngineSetting> engineSettings()
{
    using S = mw::BandSettings;
    std::vector<EngineSetting> settings{
        {"bandCenter", [](const S& s) { return s.center; }},
        {"bandWidth", [](const S& s) { return s.width; }},
        {"bandEnabled", [](const S& s) { return s.enabled ? 1.0f : 0.0f; }},
        {"bandGain", [](const S& s) { return s.gainDb; }},
        {"grainSize", [](const S& s) { return s.grainSizeMs; }},
        {"grainDensity", [](const S& s) { return s.density; }},
        {"grainScatter", [](const S& s) { return s.scatter; }},
        {"grainPitch", [](const S& s) { return s.pitch; }},
        {"grainPitchSpread", [](const S& s) { return s.pitchSpread; }},
        {"grainDrive", [](const S& s) { return s.drive; }},
        {"grainMix", [](const S& s) { return s.mix; }},
        {"grainRevProb", [](const S& s) { return s.reverseProbability; }},
        {"grainFreeze", [](const S& s) { return s.freeze ? 1.0f : 0.0f; }},
        {"grainSync", [](const S& s) { return s.grainSync ? 1.0f : 0.0f; }},
        {"grainDiv", [](const S& s) { return (float) s.grainDiv; }},
        {"gateOn", [](const S& s) { return s.gateOn ? 1.0f : 0.0f; }},
        {"gateDepth", [](const S& s) { return s.gateDepth; }},
        {"gateAttack", [](const S& s) { return s.gateAttack; }},
        {"gateRelease", [](const S& s) { return s.gateRelease; }},
        {"gatePhase", [](const S& s) { return s.gatePhase; }},
        {"gateDiv", [](const S& s) { return (float) s.gateDiv; }},
        {"feedbackAmt", [](const S& s) { return s.bleed; }},
        {"lfoOn", [](const S& s) { return s.lfoOn ? 1.0f : 0.0f; }},
        {"lfoRate", [](const S& s) { return s.lfoRate; }},
        {"lfoShape", [](const S& s) { return (float) s.lfoShape; }},
        {"lfoSync", [](const S& s) { return s.lfoSync ? 1.0f : 0.0f; }},
        {"lfoDiv", [](const S& s) { return (float) s.lfoDiv; }},
    };
    // The targets in the engine's order.
    const auto& keys = mw::testing::kExpectedLfoTargetKeys;
    for (size_t k = 0; k < std::size(keys); ++k)
    {
        settings.push_back({juce::String("lfoD_") + keys[k], [k](const S& s) { return s.lfoDepth[k]; }});
        settings.push_back({juce::String("lfoP_") + keys[k], [k](const S& s) { return s.lfoPhase[k]; }});
        settings.push_back({juce::String("lfoM_") + keys[k], [k](const S& s) { return s.lfoMult[k]; }});
    }
    return settings;
}
} // namespace

// A band's settings as the engine reads them: each parameter lands in its own setting and in no
// other, for every band.
TEST(Processor, EachBandParameterReachesTheEngineInItsOwnSetting)
{
    mw::MottlewispAudioProcessor p;
    const auto settings = engineSettings();
    ASSERT_EQ(settings.size(), (size_t) mw::kNumBandParams);
    for (int b = 0; b < mw::kNumBands; ++b)
    {
        for (const auto& setting : settings)
        {
            const auto before = p.handles.readBand(b);
            auto& param = *p.parameters.getParameter(setting.baseId + juce::String(b));
            SCOPED_TRACE((setting.baseId + juce::String(b)).toStdString());
            // A value other than the default, and for a switch or a choice a different one.
            const float normalised = param.getDefaultValue() > 0.5f ? 0.0f : 1.0f;
            param.setValueNotifyingHost(normalised);
            const float expected = param.convertFrom0to1(normalised);
            const auto read = p.handles.readBand(b);
            EXPECT_EQ(setting.read(read), expected);
            for (const auto& other : settings)
                if (&other != &setting)
                {
                    EXPECT_EQ(other.read(read), other.read(before)) << "also moved " << other.baseId;
                }
            param.setValueNotifyingHost(param.getDefaultValue());
        }
    }
}

namespace
{
// What a parameter object holds, as the engine's settings give it: the value, 1 or 0 for a
// switch, the index for a choice.
float heldByObject(juce::AudioProcessorParameter& param)
{
    if (auto* f = dynamic_cast<juce::AudioParameterFloat*>(&param))
        return f->get();
    if (auto* b = dynamic_cast<juce::AudioParameterBool*>(&param))
        return b->get() ? 1.0f : 0.0f;
    if (auto* c = dynamic_cast<juce::AudioParameterChoice*>(&param))
        return (float) c->getIndex();
    ADD_FAILURE() << "unexpected parameter type";
    return 0.0f;
}

// Every value the engine reads against what its parameter object holds.
void expectEngineReadsWhatObjectsHold(mw::MottlewispAudioProcessor& p,
                                      const std::vector<EngineSetting>& settings)
{
    for (int b = 0; b < mw::kNumBands; ++b)
    {
        const auto read = p.handles.readBand(b);
        for (const auto& setting : settings)
        {
            auto& param = *p.parameters.getParameter(setting.baseId + juce::String(b));
            EXPECT_EQ(setting.read(read), heldByObject(param)) << setting.baseId << b;
        }
        EXPECT_EQ(read.limiterOn, p.handles.limiterOn->get());
        EXPECT_EQ(p.handles.readLfoOn(b), read.lfoOn);
        EXPECT_EQ(p.handles.readEnabled(b), read.enabled);
        EXPECT_EQ(p.handles.readCenter(b), read.center);
        EXPECT_EQ(p.handles.readWidth(b), read.width);
        EXPECT_EQ(p.handles.readBleedAmount(b), read.bleed);
    }
    EXPECT_EQ(p.handles.readDryInDb(), p.handles.dryIn->get());
    EXPECT_EQ(p.handles.readMasterMix(), p.handles.masterMix->get());
    EXPECT_EQ(p.handles.readMasterOutDb(), p.handles.masterOut->get());
}
} // namespace

// The engine reads the parameters' values from copies kept side by side; whichever way a value
// changes, the copy follows: from the start, a host writing a value before it tells anyone, the
// editor or automation, a restored project.
TEST(Processor, TheEngineReadsWhatEveryParameterHoldsWhicheverWayItChanged)
{
    const auto settings = engineSettings();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto setAll = [&](mw::MottlewispAudioProcessor& p,
                            const std::function<void(juce::RangedAudioParameter&, float)>& set) {
        for (auto* param : p.getParameters())
            set(*dynamic_cast<juce::RangedAudioParameter*>(param), unit(random));
    };

    mw::MottlewispAudioProcessor p;
    {
        SCOPED_TRACE("defaults");
        expectEngineReadsWhatObjectsHold(p, settings);
    }
    {
        SCOPED_TRACE("a host's write, before any listener hears of it");
        setAll(p, [](juce::RangedAudioParameter& param, float x) { param.setValue(x); });
        expectEngineReadsWhatObjectsHold(p, settings);
    }
    {
        SCOPED_TRACE("the editor or automation");
        setAll(p, [](juce::RangedAudioParameter& param, float x) { param.setValueNotifyingHost(x); });
        expectEngineReadsWhatObjectsHold(p, settings);
    }
    {
        SCOPED_TRACE("a restored project");
        mw::MottlewispAudioProcessor other;
        setAll(other, [](juce::RangedAudioParameter& param, float x) { param.setValueNotifyingHost(x); });
        juce::MemoryBlock state;
        other.getStateInformation(state);
        p.setStateInformation(state.getData(), (int) state.getSize());
        for (auto* param : other.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*>(param)->paramID;
            ASSERT_EQ(heldByObject(*p.parameters.getParameter(id)), heldByObject(*param)) << id;
        }
        expectEngineReadsWhatObjectsHold(p, settings);
    }
}

// Two threads setting one parameter at once (a host's automation and the editor): once both
// are done, the engine reads the value the parameter was left with.
TEST(Processor, TwoWritersAtOnceLeaveTheEngineReadingTheLastValue)
{
    mw::MottlewispAudioProcessor p;
    const auto settings = engineSettings();
    for (const char* id : {"grainDrive1", "gateOn2", "lfoShape0"})
    {
        SCOPED_TRACE(id);
        auto& param = *p.parameters.getParameter(id);
        const auto writer = [&param](float a, float b) {
            for (int i = 0; i < 20000; ++i)
                param.setValue(i % 2 == 0 ? a : b);
        };
        std::thread first(writer, 0.1f, 0.9f), second(writer, 0.7f, 0.3f);
        first.join();
        second.join();
        expectEngineReadsWhatObjectsHold(p, settings);
    }
}

TEST(Processor, HostTempoFollowsThePlayHead)
{
    mw::MottlewispAudioProcessor p;
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;

    EXPECT_DOUBLE_EQ(p.hostBpm.load(), 120.0);

    TestPlayHead head;
    p.setPlayHead(&head);

    struct Step
    {
        bool hasPosition;
        std::optional<double> bpm;
        double expected;
    };
    const Step steps[] = {
        {true, 90.0, 90.0}, {true, std::nullopt, 90.0}, {false, std::nullopt, 90.0},
        {true, 0.0, 120.0}, {true, 140.5, 140.5},       {true, -30.0, 120.0},
    };
    for (const auto& s : steps)
    {
        head.hasPosition = s.hasPosition;
        head.bpm = s.bpm;
        buffer.clear();
        p.processBlock(buffer, midi);
        EXPECT_DOUBLE_EQ(p.hostBpm.load(), s.expected);
    }

    p.setPlayHead(nullptr);
    p.processBlock(buffer, midi);
    EXPECT_DOUBLE_EQ(p.hostBpm.load(), 120.0);
}

TEST(Processor, DisplayValuesStartAtTheDefaults)
{
    mw::MottlewispAudioProcessor p;
    const float centres[] = {200, 1000, 5000, 12000};
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_FLOAT_EQ(p.displayCenterHz[(size_t) b].load(), centres[b]);
        EXPECT_FLOAT_EQ(p.displayWidthPercent[(size_t) b].load(), 50.0f);
    }
}

TEST(Processor, PrepareAndDisabledBandsPublishTheRawCentreAndWidth)
{
    mw::MottlewispAudioProcessor p;
    mw::testing::setParameter(p, "bandCenter1", 2500.0f);
    mw::testing::setParameter(p, "bandWidth1", 12.5f);
    p.prepareToPlay(44100.0, 128);
    EXPECT_FLOAT_EQ(p.displayCenterHz[1].load(), 2500.0f);
    EXPECT_FLOAT_EQ(p.displayWidthPercent[1].load(), 12.5f);

    mw::testing::setParameter(p, "bandEnabled1", 0.0f);
    mw::testing::setParameter(p, "bandCenter1", 300.0f);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(p.displayCenterHz[1].load(), 300.0f);
}

TEST(Processor, TheTailCoversWhatTheGrainsPlayAfterTheInputStops)
{
    // The capture ring (960000 samples) holds the input for as long as it lasts at the rate, and
    // the longest grain is 10 s.
    struct Case
    {
        double sampleRate, tail;
    };
    const Case cases[] = {
        {44100.0, 960000.0 / 44100.0 + 10.0}, {48000.0, 30.0}, {96000.0, 20.0}, {192000.0, 15.0}};
    for (const auto& c : cases)
    {
        mw::MottlewispAudioProcessor p;
        p.prepareToPlay(c.sampleRate, 512);
        EXPECT_NEAR(p.getTailLengthSeconds(), c.tail, 1e-9) << c.sampleRate;
    }

    // Long grains that read far back and fast: after two seconds of noise, sound goes on well
    // past 10 s, and has ended when the reported tail has passed.
    mw::MottlewispAudioProcessor p;
    const std::pair<const char*, float> settings[] = {
        {"bandEnabled1", 0.0f},    {"bandEnabled2", 0.0f},       {"bandEnabled3", 0.0f},
        {"grainMix0", 1.0f},       {"grainSize0", 10000.0f},     {"grainScatter0", 1.0f},
        {"grainPitch0", 12.0f},    {"grainPitchSpread0", 24.0f}, {"grainRevProb0", 50.0f},
        {"grainDensity0", 500.0f}, {"bandWidth0", 100.0f},       {"masterMix", 1.0f}};
    for (const auto& [id, value] : settings)
        mw::testing::setParameter(p, id, value);
    p.setRandomSeed(3);
    constexpr double rate = 24000.0; // a low rate keeps the ring's 40 s cheap to render
    p.prepareToPlay(rate, 1024);
    const double tail = p.getTailLengthSeconds();
    ASSERT_NEAR(tail, 50.0, 1e-9);

    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer midi;
    juce::Random random(4);
    float loudestAfterTenSeconds = 0.0f, loudestAfterTail = 0.0f;
    const int inputSamples = (int) (2.0 * rate);
    const int total = inputSamples + (int) ((tail + 1.0) * rate);
    for (int done = 0; done < total; done += buffer.getNumSamples())
    {
        if (done < inputSamples)
            mw::testing::fillNoise(buffer, random, 0.5f);
        else
            buffer.clear();
        p.processBlock(buffer, midi);
        const double secondsAfterInput = (double) (done - inputSamples) / rate;
        const float peak = buffer.getMagnitude(0, buffer.getNumSamples());
        if (secondsAfterInput > 12.0 && secondsAfterInput < tail)
            loudestAfterTenSeconds = std::max(loudestAfterTenSeconds, peak);
        if (secondsAfterInput > tail)
            loudestAfterTail = std::max(loudestAfterTail, peak);
    }
    EXPECT_GT(loudestAfterTenSeconds, 1e-3f);
    EXPECT_LT(loudestAfterTail, 1e-6f);
}

// A host's automation and a controller bound by MIDI learn are no edits of the user's: however
// long they play with nobody at the mouse, the undo history stays empty and does not grow, and
// an edit made meanwhile is one step that undo takes back alone.
TEST(Processor, AutomationAndControllersNeverEnterTheUndoHistory)
{
    mw::MottlewispAudioProcessor p;
    p.prepareToPlay(48000.0, 64);
    constexpr int kController = 7;
    p.midiLearn.beginLearning("grainDrive0");
    p.midiLearn.processControllerChange(kController, 0, p.parameters);
    const char* moved[] = {"grainMix0",  "grainMix1",  "bandGain2", "lfoRate3",   "grainScatter0",
                           "gateDepth1", "bandWidth2", "masterMix", "grainDrive0"};
    const auto movedValues = [&] {
        std::vector<float> values;
        for (const char* id : moved)
            values.push_back(p.parameters.getParameter(id)->getValue());
        return values;
    };

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    int step = 0;
    // Each round the host automates eight parameters and a controller moves the ninth in the
    // block's MIDI; the tree writes what changed into its state (as its timer does), the editor's
    // tick records, and now and then a press lands where no control is.
    const auto play = [&](int rounds) {
        for (int r = 0; r < rounds; ++r, ++step)
        {
            for (int i = 0; i < 8; ++i)
                p.parameters.getParameter(moved[i])->setValueNotifyingHost(
                    (float) ((step * 7 + i * 13) % 100) / 100.0f);
            midi.clear();
            midi.addEvent(juce::MidiMessage::controllerEvent(1, kController, step % 128), 0);
            buffer.clear();
            p.processBlock(buffer, midi);
            p.parameters.copyState();
            p.recordPendingChanges();
            if (step % 50 == 0)
                p.beginUndoStepForPress();
            mw::testing::dispatchPendingMessages();
        }
    };
    play(4000);
    const long settled = mw::testing::heapInUseKilobytes();
    play(8000);
    const long later = mw::testing::heapInUseKilobytes();
    EXPECT_LT(later - settled, 1024) << settled << " kB, then " << later << " kB";
    EXPECT_FALSE(p.canUndo());

    // A knob turned for a long while, as automation goes on, is one change of one step; undoing
    // it touches nothing else.
    auto& drive = *p.parameters.getParameter("grainDrive3");
    const float before = drive.getValue();
    p.beginUndoStep();
    drive.beginChangeGesture();
    for (int r = 0; r < 100; ++r)
    {
        drive.setValueNotifyingHost(0.5f + (float) r / 400.0f);
        play(1);
    }
    drive.endChangeGesture();
    const float dragged = drive.getValue();
    p.recordPendingChanges();
    EXPECT_EQ(p.undoManager.getNumActionsInCurrentTransaction(), 1);
    play(100);
    const auto automated = movedValues();
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(drive.getValue(), before);
    EXPECT_EQ(movedValues(), automated);
    EXPECT_FALSE(p.canUndo());

    // Automation after the undo leaves the redo in place.
    play(100);
    ASSERT_TRUE(p.canRedo());
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(drive.getValue(), dragged);
}

#include "core/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using mwtest::TestPlayHead;

TEST(Processor, AnswersTheHostsFixedQuestions)
{
    MottlewispAudioProcessor p;
    EXPECT_EQ(p.getName(), "Mottlewisp");
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_FALSE(p.supportsMPE());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getBypassParameter(), nullptr);
}

TEST(Processor, ProgramsAreASingleUnnamedOne)
{
    MottlewispAudioProcessor p;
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
    MottlewispAudioProcessor p;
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

TEST(Processor, AcceptsEveryLayoutTheHostOffers)
{
    MottlewispAudioProcessor p;
    for (const auto& set : {juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(),
                            juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::quadraphonic()})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        EXPECT_TRUE(p.checkBusesLayoutSupported(layout)) << set.getDescription();
    }
}

TEST(Processor, EveryHandleIsTheParameterOfItsId)
{
    MottlewispAudioProcessor p;
    const auto& table = mw::bandParameterTable();
    for (int b = 0; b < mw::kNumBands; ++b)
    {
        for (int i = 0; i < mw::kNumBandParams; ++i)
        {
            auto* expected = p.parameters.getParameter(mw::bandParamId(i, b));
            ASSERT_NE(expected, nullptr) << mw::bandParamId(i, b);
            juce::AudioProcessorParameter* handle = nullptr;
            switch (table[(size_t) i].type)
            {
                case mw::ParamType::Float: handle = p.handles.getFloat(b, i); break;
                case mw::ParamType::Bool: handle = p.handles.getBool(b, i); break;
                case mw::ParamType::Choice: handle = p.handles.getChoice(b, i); break;
            }
            EXPECT_EQ(handle, expected) << mw::bandParamId(i, b);
        }
    }
    auto* hiMidCentre = p.handles.getFloat(2, mw::BandParam::bandCenter);
    ASSERT_NE(hiMidCentre, nullptr);
    EXPECT_EQ(hiMidCentre->paramID, "bandCenter2");
    EXPECT_EQ(hiMidCentre->getName(100), "HiMid Center");
    EXPECT_EQ(p.handles.dryIn->paramID, "dryIn");
    EXPECT_EQ(p.handles.limiterOn->paramID, "limiterOn");
}

TEST(Processor, HostTempoFollowsThePlayHead)
{
    MottlewispAudioProcessor p;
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
        {true, 90.0, 90.0},    {true, std::nullopt, 90.0}, {false, std::nullopt, 90.0},
        {true, 0.0, 120.0},    {true, 140.5, 140.5},       {true, -30.0, 120.0},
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
    MottlewispAudioProcessor p;
    const float centres[] = {200, 1000, 5000, 12000};
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_FLOAT_EQ(p.displayCenterHz[(size_t) b].load(), centres[b]);
        EXPECT_FLOAT_EQ(p.displayWidthPercent[(size_t) b].load(), 50.0f);
    }
}

TEST(Processor, PrepareAndDisabledBandsPublishTheRawCentreAndWidth)
{
    MottlewispAudioProcessor p;
    mwtest::setParameter(p, "bandCenter1", 2500.0f);
    mwtest::setParameter(p, "bandWidth1", 12.5f);
    p.prepareToPlay(44100.0, 128);
    EXPECT_FLOAT_EQ(p.displayCenterHz[1].load(), 2500.0f);
    EXPECT_FLOAT_EQ(p.displayWidthPercent[1].load(), 12.5f);

    mwtest::setParameter(p, "bandEnabled1", 0.0f);
    mwtest::setParameter(p, "bandCenter1", 300.0f);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(p.displayCenterHz[1].load(), 300.0f);
}

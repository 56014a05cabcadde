#include "core/ParameterHandles.h"

namespace mw
{
namespace
{
[[maybe_unused]] bool hasType(const juce::AudioProcessorParameter* parameter, ParamType type)
{
    switch (type)
    {
        case ParamType::Float: return dynamic_cast<const juce::AudioParameterFloat*>(parameter) != nullptr;
        case ParamType::Bool: return dynamic_cast<const juce::AudioParameterBool*>(parameter) != nullptr;
        case ParamType::Choice: return dynamic_cast<const juce::AudioParameterChoice*>(parameter) != nullptr;
    }
    return false;
}

const std::atomic<float>* mirrorOf(const juce::AudioProcessorParameter* parameter, ParamType type)
{
    // The layout makes every parameter a mirrored one of its row's type; anything else is a
    // mistake made here, which the cast reports at construction rather than on the audio thread.
    jassert(parameter != nullptr && hasType(parameter, type));
    juce::ignoreUnused(type);
    return &dynamic_cast<const MirroredValue&>(*parameter).mirroredValue();
}
} // namespace

ParameterHandles::ParameterHandles(juce::AudioProcessorValueTreeState& parameters)
{
    const auto& bands = bandParameterTable();
    for (size_t i = 0; i < (size_t) kNumBandParams; ++i)
        fields[i] = bands[i].engine;
    for (int b = 0; b < kNumBands; ++b)
        for (int i = 0; i < kNumBandParams; ++i)
            mirrored[(size_t) b][(size_t) i] =
                mirrorOf(parameters.getParameter(bandParamId(i, b)), bands[(size_t) i].type);

    const auto& globals = globalParameterTable();
    for (size_t g = 0; g < (size_t) kNumGlobalParams; ++g)
    {
        globalFields[g] = globals[g].engine;
        globalsMirrored[g] = mirrorOf(parameters.getParameter(globals[g].id), globals[g].type);
    }

    const auto global = [&](int position) { return parameters.getParameter(globals[(size_t) position].id); };
    dryIn = dynamic_cast<juce::AudioParameterFloat*>(global(GlobalParam::dryIn));
    masterMix = dynamic_cast<juce::AudioParameterFloat*>(global(GlobalParam::masterMix));
    masterOut = dynamic_cast<juce::AudioParameterFloat*>(global(GlobalParam::masterOut));
    limiterOn = dynamic_cast<juce::AudioParameterBool*>(global(GlobalParam::limiterOn));
    jassert(dryIn != nullptr && masterMix != nullptr && masterOut != nullptr && limiterOn != nullptr);
}

BandSettings ParameterHandles::readBand(int band) const
{
    // Every band parameter into the settings member its row names.
    BandSettings s;
    const auto b = (size_t) band;
    for (size_t i = 0; i < (size_t) kNumBandParams; ++i)
    {
        const auto& field = fields[i];
        if (field.number != nullptr)
            s.*field.number = mirrored[b][i]->load();
        else if (field.toggle != nullptr)
            s.*field.toggle = switchInSlot(*mirrored[b][i]);
        else if (field.choice != nullptr)
            s.*field.choice = choiceInSlot(*mirrored[b][i]);
        else if (field.perTarget != nullptr)
            (s.*field.perTarget)[field.target] = mirrored[b][i]->load();
    }
    s.limiterOn = readGlobals().limiterOn;
    return s;
}

GlobalSettings ParameterHandles::readGlobals() const
{
    GlobalSettings s;
    for (size_t g = 0; g < (size_t) kNumGlobalParams; ++g)
    {
        const auto& field = globalFields[g];
        if (field.number != nullptr)
            s.*field.number = globalsMirrored[g]->load();
        else if (field.toggle != nullptr)
            s.*field.toggle = switchInSlot(*globalsMirrored[g]);
    }
    return s;
}

bool ParameterHandles::readLfoOn(int band) const
{
    return switchInSlot(*mirrored[(size_t) band][BandParam::lfoOn]);
}

void ParameterHandles::readLfoOnPerSample(int band, bool* switches, int numSamples) const
{
    const auto& on = *mirrored[(size_t) band][BandParam::lfoOn];
    for (int i = 0; i < numSamples; ++i)
        switches[i] = switchInSlot(on);
}

float ParameterHandles::readBleedAmount(int band) const
{
    return mirrored[(size_t) band][BandParam::feedbackAmt]->load();
}

float ParameterHandles::readCenter(int band) const
{
    return mirrored[(size_t) band][BandParam::bandCenter]->load();
}

float ParameterHandles::readWidth(int band) const
{
    return mirrored[(size_t) band][BandParam::bandWidth]->load();
}

bool ParameterHandles::readEnabled(int band) const
{
    return switchInSlot(*mirrored[(size_t) band][BandParam::bandEnabled]);
}

float ParameterHandles::readDryInDb() const
{
    return readGlobals().inputGainDb;
}

float ParameterHandles::readMasterMix() const
{
    return readGlobals().mix;
}

float ParameterHandles::readMasterOutDb() const
{
    return readGlobals().outputGainDb;
}
} // namespace mw

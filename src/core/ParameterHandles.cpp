#include "core/ParameterHandles.h"

namespace mw
{
ParameterHandles::ParameterHandles(juce::AudioProcessorValueTreeState& parameters)
{
    const auto& table = bandParameterTable();
    for (size_t i = 0; i < (size_t) kNumBandParams; ++i)
        fields[i] = table[i].engine;
    for (int b = 0; b < kNumBands; ++b)
    {
        for (int i = 0; i < kNumBandParams; ++i)
        {
            auto* p = parameters.getParameter(bandParamId(i, b));
            mirrored[(size_t) b][(size_t) i] = mirrorOf(p);
            switch (table[(size_t) i].type)
            {
                case ParamType::Float:
                    floats[(size_t) b][(size_t) i] = dynamic_cast<juce::AudioParameterFloat*>(p);
                    jassert(floats[(size_t) b][(size_t) i] != nullptr);
                    break;
                case ParamType::Bool:
                    bools[(size_t) b][(size_t) i] = dynamic_cast<juce::AudioParameterBool*>(p);
                    jassert(bools[(size_t) b][(size_t) i] != nullptr);
                    break;
                case ParamType::Choice:
                    choices[(size_t) b][(size_t) i] = dynamic_cast<juce::AudioParameterChoice*>(p);
                    jassert(choices[(size_t) b][(size_t) i] != nullptr);
                    break;
            }
        }
    }

    dryIn = dynamic_cast<juce::AudioParameterFloat*>(parameters.getParameter("dryIn"));
    masterMix = dynamic_cast<juce::AudioParameterFloat*>(parameters.getParameter("masterMix"));
    masterOut = dynamic_cast<juce::AudioParameterFloat*>(parameters.getParameter("masterOut"));
    limiterOn = dynamic_cast<juce::AudioParameterBool*>(parameters.getParameter("limiterOn"));
    jassert(dryIn != nullptr && masterMix != nullptr && masterOut != nullptr && limiterOn != nullptr);
    dryInValue = mirrorOf(dryIn);
    masterMixValue = mirrorOf(masterMix);
    masterOutValue = mirrorOf(masterOut);
    limiterOnValue = mirrorOf(limiterOn);
}

const std::atomic<float>* ParameterHandles::mirrorOf(const juce::AudioProcessorParameter* parameter)
{
    // The layout makes every parameter a mirrored one; any other is a mistake made here, which
    // the cast reports at construction rather than on the audio thread.
    jassert(parameter != nullptr);
    return &dynamic_cast<const MirroredValue&>(*parameter).mirroredValue();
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
    s.limiterOn = switchInSlot(*limiterOnValue);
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
    return dryInValue->load();
}

float ParameterHandles::readMasterMix() const
{
    return masterMixValue->load();
}

float ParameterHandles::readMasterOutDb() const
{
    return masterOutValue->load();
}
} // namespace mw

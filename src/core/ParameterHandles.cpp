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
            s.*field.number = floats[b][i]->get();
        else if (field.toggle != nullptr)
            s.*field.toggle = bools[b][i]->get();
        else if (field.choice != nullptr)
            s.*field.choice = choices[b][i]->getIndex();
        else if (field.perTarget != nullptr)
            (s.*field.perTarget)[field.target] = floats[b][i]->get();
    }
    s.limiterOn = limiterOn->get();
    return s;
}

bool ParameterHandles::readLfoOn(int band) const
{
    return bools[(size_t) band][BandParam::lfoOn]->get();
}

void ParameterHandles::readLfoOnPerSample(int band, bool* switches, int numSamples) const
{
    const auto* on = bools[(size_t) band][BandParam::lfoOn];
    for (int i = 0; i < numSamples; ++i)
        switches[i] = on->get();
}

float ParameterHandles::readBleedAmount(int band) const
{
    return floats[(size_t) band][BandParam::feedbackAmt]->get();
}

float ParameterHandles::readCenter(int band) const
{
    return floats[(size_t) band][BandParam::bandCenter]->get();
}

float ParameterHandles::readWidth(int band) const
{
    return floats[(size_t) band][BandParam::bandWidth]->get();
}

bool ParameterHandles::readEnabled(int band) const
{
    return bools[(size_t) band][BandParam::bandEnabled]->get();
}

float ParameterHandles::readMasterMix() const
{
    return masterMix->get();
}

float ParameterHandles::readMasterOutDb() const
{
    return masterOut->get();
}
} // namespace mw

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

    for (size_t b = 0; b < (size_t) kNumBands; ++b)
        for (size_t i = 0; i < (size_t) kNumBandParams; ++i)
            mirrored[b][i] = mirrorOf(parameters.getParameter(bandParamId((int) i, (int) b)));

    dryIn = dynamic_cast<juce::AudioParameterFloat*>(parameters.getParameter("dryIn"));
    masterMix = dynamic_cast<juce::AudioParameterFloat*>(parameters.getParameter("masterMix"));
    masterOut = dynamic_cast<juce::AudioParameterFloat*>(parameters.getParameter("masterOut"));
    limiterOn = dynamic_cast<juce::AudioParameterBool*>(parameters.getParameter("limiterOn"));
    jassert(dryIn != nullptr && masterMix != nullptr && masterOut != nullptr && limiterOn != nullptr);
    masterMixValue = mirrorOf(masterMix);
    masterOutValue = mirrorOf(masterOut);
    limiterOnValue = mirrorOf(limiterOn);
}

const std::atomic<float>* ParameterHandles::mirrorOf(const juce::AudioProcessorParameter* parameter)
{
    // Every parameter of the layout keeps its value in the mirror; one that did not would be
    // read from its own object.
    const auto* mirrored = dynamic_cast<const MirroredValue*>(parameter);
    jassert(mirrored != nullptr);
    return mirrored != nullptr ? &mirrored->mirroredValue() : nullptr;
}

float ParameterHandles::floatAt(size_t band, size_t index) const noexcept
{
    const auto* v = mirrored[band][index];
    return v != nullptr ? v->load() : floats[band][index]->get();
}

bool ParameterHandles::boolAt(size_t band, size_t index) const noexcept
{
    // The slot holds 1 or 0.
    const auto* v = mirrored[band][index];
    return v != nullptr ? v->load() >= 0.5f : bools[band][index]->get();
}

int ParameterHandles::choiceAt(size_t band, size_t index) const noexcept
{
    // The slot holds the index.
    const auto* v = mirrored[band][index];
    return v != nullptr ? juce::roundToInt(v->load()) : choices[band][index]->getIndex();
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
            s.*field.number = floatAt(b, i);
        else if (field.toggle != nullptr)
            s.*field.toggle = boolAt(b, i);
        else if (field.choice != nullptr)
            s.*field.choice = choiceAt(b, i);
        else if (field.perTarget != nullptr)
            (s.*field.perTarget)[field.target] = floatAt(b, i);
    }
    s.limiterOn = limiterOnValue != nullptr ? limiterOnValue->load() >= 0.5f : limiterOn->get();
    return s;
}

bool ParameterHandles::readLfoOn(int band) const
{
    return boolAt((size_t) band, BandParam::lfoOn);
}

void ParameterHandles::readLfoOnPerSample(int band, bool* switches, int numSamples) const
{
    for (int i = 0; i < numSamples; ++i)
        switches[i] = boolAt((size_t) band, BandParam::lfoOn);
}

float ParameterHandles::readBleedAmount(int band) const
{
    return floatAt((size_t) band, BandParam::feedbackAmt);
}

float ParameterHandles::readCenter(int band) const
{
    return floatAt((size_t) band, BandParam::bandCenter);
}

float ParameterHandles::readWidth(int band) const
{
    return floatAt((size_t) band, BandParam::bandWidth);
}

bool ParameterHandles::readEnabled(int band) const
{
    return boolAt((size_t) band, BandParam::bandEnabled);
}

float ParameterHandles::readMasterMix() const
{
    return masterMixValue != nullptr ? masterMixValue->load() : masterMix->get();
}

float ParameterHandles::readMasterOutDb() const
{
    return masterOutValue != nullptr ? masterOutValue->load() : masterOut->get();
}
} // namespace mw

#include "core/ParameterHandles.h"

namespace mw
{
using namespace mw;

ParameterHandles::ParameterHandles(juce::AudioProcessorValueTreeState& parameters)
{
    const auto& table = bandParameterTable();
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
    const auto f = [&](int i) { return floats[(size_t) band][(size_t) i]->get(); };
    const auto on = [&](int i) { return bools[(size_t) band][(size_t) i]->get(); };
    const auto index = [&](int i) { return choices[(size_t) band][(size_t) i]->getIndex(); };

    BandSettings s;
    s.enabled = on(BandParam::bandEnabled);
    s.center = f(BandParam::bandCenter);
    s.width = f(BandParam::bandWidth);
    s.gainDb = f(BandParam::bandGain);
    s.grainSizeMs = f(BandParam::grainSize);
    s.density = f(BandParam::grainDensity);
    s.scatter = f(BandParam::grainScatter);
    s.pitch = f(BandParam::grainPitch);
    s.pitchSpread = f(BandParam::grainPitchSpread);
    s.drive = f(BandParam::grainDrive);
    s.mix = f(BandParam::grainMix);
    s.reverseProbability = f(BandParam::grainRevProb);
    s.freeze = on(BandParam::grainFreeze);
    s.grainSync = on(BandParam::grainSync);
    s.grainDiv = index(BandParam::grainDiv);
    s.gateOn = on(BandParam::gateOn);
    s.gateDepth = f(BandParam::gateDepth);
    s.gateAttack = f(BandParam::gateAttack);
    s.gateRelease = f(BandParam::gateRelease);
    s.gatePhase = f(BandParam::gatePhase);
    s.gateDiv = index(BandParam::gateDiv);
    s.bleed = f(BandParam::feedbackAmt);
    s.lfoOn = on(BandParam::lfoOn);
    s.lfoRate = f(BandParam::lfoRate);
    s.lfoShape = index(BandParam::lfoShape);
    s.lfoSync = on(BandParam::lfoSync);
    s.lfoDiv = index(BandParam::lfoDiv);
    for (int k = 0; k < kNumLfoTargets; ++k)
    {
        s.lfoDepth[(size_t) k] = f(BandParam::lfoDepth(k));
        s.lfoPhase[(size_t) k] = f(BandParam::lfoPhase(k));
        s.lfoMult[(size_t) k] = f(BandParam::lfoMult(k));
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

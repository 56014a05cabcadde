/*
 * Synthesises the signals every preset is rendered over, all at kSampleRate, so each preset and
 * the dry input meet the same sounds on every run. The drums and noise draw from juce::Random with
 * fixed seeds. The demo, pad and drums get silence appended after their playing part, and
 * makeMaterial records the sample where that silence starts. The noise and the two sines get no
 * silence.
 */
#include "Material.h"

#include "Timing.h"

#include "support/DemoSignal.h"

#include <algorithm>
#include <cmath>

namespace mw::presets
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

// Copies each channel to the front of a zeroed buffer that is seconds longer; a 10 s pad with 3 s
// added is 13 s long, with the last 3 s silent.
juce::AudioBuffer<float> silenceAfter(juce::AudioBuffer<float> audio, double seconds)
{
    juce::AudioBuffer<float> longer(audio.getNumChannels(),
                                    audio.getNumSamples() + (int) (seconds * kSampleRate));
    longer.clear();
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        longer.copyFrom(ch, 0, audio, ch, 0, audio.getNumSamples());
    return longer;
}

// A sustained A major chord of soft sawtooth-like tones, slightly detuned between the channels.
juce::AudioBuffer<float> makePad(double seconds)
{
    juce::AudioBuffer<float> out(2, (int) (seconds * kSampleRate));
    out.clear();
    const double notes[] = {110.0, 138.59, 164.81, 220.0, 277.18};
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double t = i / kSampleRate;
        // A 50 ms linear ramp in and out, the smallest of the three winning: 0.5 at t = 25 ms, 1
        // through the middle and 0 at the very end, so the pad starts and stops without a step.
        const double fade = std::min({1.0, t / 0.05, (seconds - t) / 0.05});
        double left = 0.0, right = 0.0;
        // Each note sums harmonics 1 to 8 at 1/h. The right channel is 0.2% sharp and 0.3 rad
        // ahead, so the channels drift apart and the pad has side content.
        for (double f : notes)
            for (int h = 1; h <= 8; ++h)
            {
                left += std::sin(kTwoPi * f * h * t) / h;
                right += std::sin(kTwoPi * f * 1.002 * h * t + 0.3) / h;
            }
        out.setSample(0, i, (float) (0.05 * fade * left));
        out.setSample(1, i, (float) (0.05 * fade * right));
    }
    return out;
}

// One drum hit mixed into the loop from its start; what runs past the loop's end is cut.
class Hit
{
public:
    // Holds a reference to the loop, which must outlive the Hit, and writes channels 0 and 1, so
    // the loop needs two channels.
    Hit(juce::AudioBuffer<float>& loop, int startSample) : out(loop), start(startSample) {}

    void add(int i, float left, float right)
    {
        if (start + i < out.getNumSamples())
        {
            out.addSample(0, start + i, left);
            out.addSample(1, start + i, right);
        }
    }

private:
    juce::AudioBuffer<float>& out;
    const int start;
};

// A sine that falls from 150 to 50 Hz.
void addKick(Hit& hit)
{
    double phase = 0.0;
    for (int i = 0; i < (int) (0.3 * kSampleRate); ++i)
    {
        const double t = i / kSampleRate;
        // Phase is accumulated so the sine stays continuous while its frequency falls: 150 Hz at t
        // = 0, about 67 Hz at 50 ms (50 + 100·e^-1.75), settling toward 50 Hz.
        phase += kTwoPi * (50.0 + 100.0 * std::exp(-t * 35.0)) / kSampleRate;
        const auto s = (float) (0.7 * std::sin(phase) * std::exp(-t * 10.0));
        hit.add(i, s, s);
    }
}

void addSnare(Hit& hit, juce::Random& random)
{
    for (int i = 0; i < (int) (0.2 * kSampleRate); ++i)
    {
        const double t = i / kSampleRate;
        const auto body = (float) (0.25 * std::sin(kTwoPi * 190.0 * t) * std::exp(-t * 30.0));
        const auto noise = (random.nextFloat() * 2.0f - 1.0f) * 0.3f * (float) std::exp(-t * 18.0);
        hit.add(i, body + noise, body + 0.9f * noise);
    }
}

// Differenced white noise, so only its highs; the 8ths accented.
void addHat(Hit& hit, juce::Random& random, int sixteenth)
{
    float previous = 0.0f;
    const float accent = sixteenth % 2 == 0 ? 0.14f : 0.08f;
    for (int i = 0; i < (int) (0.04 * kSampleRate); ++i)
    {
        const float white = random.nextFloat() * 2.0f - 1.0f;
        // Subtracting the previous white sample cancels the lows. The e^(-90t) decay is down to
        // about 3% by the 40 ms end.
        const float s = (white - previous) * accent * (float) std::exp(-i / kSampleRate * 90.0);
        previous = white;
        hit.add(i, 0.8f * s, s);
    }
}

// Kick on the beats, snare on 2 and 4, closed hats on every 16th, at kBpm.
juce::AudioBuffer<float> makeDrums(double seconds)
{
    juce::AudioBuffer<float> out(2, (int) (seconds * kSampleRate));
    out.clear();
    juce::Random random(7);
    // One pass per 16th while that 16th starts inside the buffer. sixteenth % 4 == 0 falls on each
    // beat (kick), and % 8 == 4 on every second beat (snare). The one generator is drawn from in
    // hit order, so changing the pattern changes every later snare and hat.
    for (int sixteenth = 0; sixteenth * kBeat / 4 < out.getNumSamples(); ++sixteenth)
    {
        Hit hit(out, (int) (sixteenth * kBeat / 4));
        if (sixteenth % 4 == 0)
            addKick(hit);
        if (sixteenth % 8 == 4)
            addSnare(hit, random);
        addHat(hit, random, sixteenth);
    }
    return out;
}

// Steady white noise, different in each channel: any rhythm in the output is the plug-in's.
juce::AudioBuffer<float> makeNoise(double seconds)
{
    juce::AudioBuffer<float> out(2, (int) (seconds * kSampleRate));
    juce::Random random(11);
    // Channel 0 is filled completely before channel 1, so the two channels get different values.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample(ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.2f);
    return out;
}

juce::AudioBuffer<float> makeSine(double hz, float amplitude, double seconds)
{
    juce::AudioBuffer<float> out(2, (int) (seconds * kSampleRate));
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const auto s = (float) ((double) amplitude * std::sin(kTwoPi * hz * i / kSampleRate));
        out.setSample(0, i, s);
        out.setSample(1, i, s);
    }
    return out;
}
} // namespace

Material makeMaterial()
{
    Material m;
    // Only the first 8 s play; the 1.5 s of silence after demoEnd is where a preset's tail is
    // measured.
    m.demo = silenceAfter(testing::makeDemoSignal(kSampleRate, 8.0), 1.5);
    m.demoEnd = (int) (8.0 * kSampleRate);
    m.pad = silenceAfter(makePad(10.0), 3.0);
    m.padEnd = (int) (10.0 * kSampleRate);
    m.drums = silenceAfter(makeDrums(6.0), 2.0);
    m.drumsEnd = (int) (6.0 * kSampleRate);
    m.noise = makeNoise(6.0);
    m.bass = makeSine(kBassHz, 0.4f, 3.0);
    m.tone = makeSine(kToneHz, 0.2f, 2.5);
    return m;
}
} // namespace mw::presets

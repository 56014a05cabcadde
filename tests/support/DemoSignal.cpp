/*
 * Builds a stereo test buffer by summing three layers with addSample into a cleared buffer: drums
 * on a 120 BPM grid, a slowly swelling chord, and a plucked line on the off-beats. The mix is then
 * halved. The noise comes from a fixed Random seed, so the same sample rate and duration always
 * give the same samples. The length is sampleRate × seconds, truncated to whole samples, and every
 * layer is cut off at that length.
 */
#include "support/DemoSignal.h"

#include <cmath>

namespace mw::testing
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

double midiToHz(int note)
{
    // Equal temperament with note 69 at 440 Hz; for example, note 57 gives 440 × 2^(−1) = 220 Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal(double sampleRate, double seconds)
{
    const int length = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> out(2, length);
    out.clear();
    // A fixed seed makes the snare and hat noise repeat identically from run to run.
    juce::Random random(2026);

    // Samples per beat at 120 BPM; at 48000 Hz that is 24000.
    const double beat = sampleRate * 60.0 / 120.0;
    // The +1 gives a partial final beat its hit too; the loops' start + i < length checks stop it
    // at the buffer's end.
    const int beats = (int) (length / beat) + 1;

    // Drums: kick on every beat, snare on 2 and 4, hats on the eighths.
    for (int b = 0; b < beats; ++b)
    {
        const int start = (int) (b * beat);
        double phase = 0.0;
        for (int i = 0; i < (int) (0.35 * sampleRate) && start + i < length; ++i)
        {
            const double t = i / sampleRate;
            // The phase is integrated rather than computed from t, because the pitch sweeps from
            // 135 Hz down toward 45 Hz; integrating keeps the waveform continuous during the
            // sweep.
            phase += kTwoPi * (45.0 + 90.0 * std::exp(-t * 30.0)) / sampleRate;
            const float s = (float) (0.8 * std::sin(phase) * std::exp(-t * 9.0));
            out.addSample(0, start + i, s);
            out.addSample(1, start + i, s);
        }
        // Beats are counted from 0, so the odd ones are beats 2 and 4 of each bar.
        if (b % 2 == 1)
        {
            for (int i = 0; i < (int) (0.25 * sampleRate) && start + i < length; ++i)
            {
                const double t = i / sampleRate;
                const float body = (float) (0.3 * std::sin(kTwoPi * 185.0 * t) * std::exp(-t * 25.0));
                const float noise = (random.nextFloat() * 2.0f - 1.0f) * 0.35f * (float) std::exp(-t * 14.0);
                out.addSample(0, start + i, body + noise);
                out.addSample(1, start + i, body + noise * 0.9f);
            }
        }
        for (int half = 0; half < 2; ++half)
        {
            // Half 0 lands on the beat; half 1 lands half a beat later.
            const int hat = start + (int) (half * beat / 2);
            float previous = 0.0f;
            for (int i = 0; i < (int) (0.06 * sampleRate) && hat + i < length; ++i)
            {
                const float white = random.nextFloat() * 2.0f - 1.0f;
                const float bright = white - previous; // a crude high-pass
                previous = white;
                const float s = bright * 0.12f * (float) std::exp(-i / sampleRate * 60.0);
                out.addSample(0, hat + i, s * 0.7f);
                out.addSample(1, hat + i, s);
            }
        }
    }

    // A chord that changes every two bars, slightly detuned between the channels.
    const int chords[][3] = {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 55, 59}};
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        // Each chord holds for 4 s, which is two bars of 2 s at 120 BPM, and the four chords
        // cycle.
        const auto& chord = chords[(int) (t / 4.0) % 4];
        // A raised cosine over 4 s: 0 at t = 0, 4, 8, …, and 1 at t = 2. Each chord therefore
        // fades in and out.
        const double swell = 0.5 - 0.5 * std::cos(kTwoPi * t / 4.0);
        double left = 0.0, right = 0.0;
        for (int n : chord)
        {
            const double f = midiToHz(n);
            left += std::sin(kTwoPi * f * t) + 0.3 * std::sin(kTwoPi * 2.0 * f * t);
            // The right channel runs 0.3% sharp, so the two channels beat slowly against each
            // other.
            right += std::sin(kTwoPi * f * 1.003 * t) + 0.3 * std::sin(kTwoPi * 2.0 * f * 1.003 * t);
        }
        out.addSample(0, i, (float) (0.045 * swell * left));
        out.addSample(1, i, (float) (0.045 * swell * right));
    }

    // A plucked line on the off-beats.
    const int line[] = {69, 72, 76, 74, 72, 67, 69, 64};
    // step counts eighth notes, so the odd steps fall on the off-beats.
    for (int step = 0; step * beat / 2 < length; ++step)
    {
        if (step % 2 == 0)
            continue;
        const int start = (int) (step * beat / 2);
        // step / 2 walks the line one note per off-beat: step 1 plays note 69, step 3 plays 72,
        // and after eight notes it wraps.
        const double f = midiToHz(line[(step / 2) % 8]);
        for (int i = 0; i < (int) (0.4 * sampleRate) && start + i < length; ++i)
        {
            const double t = i / sampleRate;
            const float s = (float) (0.18 * std::sin(kTwoPi * f * t) * std::exp(-t * 7.0) *
                                     (1.0 + 0.5 * std::sin(kTwoPi * 3.0 * f * t)));
            out.addSample(0, start + i, s * 0.8f);
            out.addSample(1, start + i, s);
        }
    }
    // Leave headroom: the four bands of the default setting add up.
    out.applyGain(0.5f);
    return out;
}
} // namespace mw::testing

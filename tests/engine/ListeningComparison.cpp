/*
 * compareByEar compares two renders in three ways, each as an absolute decibel difference: RMS in
 * 50 ms windows, energy in octave bands from averaged Hann-windowed FFT frames, and overall peak.
 * Windows and bands below the silence or masking floor are skipped. Each quantity is floored
 * before dividing, so silence against sound gives a large but finite figure. appendBlock copies a
 * processed block onto the end of a longer buffer.
 */
#include "engine/ListeningComparison.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdio>

namespace mw::testing
{
namespace
{
// -80 dBFS: quieter than any listener hears next to the signals compared here.
constexpr double kSilence = 1e-4;
// Octaves more than 60 dB below the loudest one are masked by it.
constexpr double kOctaveRange = 1e-6;

// Amplitude ratio to decibels. Every caller floors both sides at kSilence, so the ratio is never
// 0.
double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// RMS of all channels together over samples [start, start + length), summed in double.
double windowRms(const juce::AudioBuffer<float>& x, int start, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < x.getNumChannels(); ++ch)
    {
        const float* d = x.getReadPointer(ch, start);
        for (int i = 0; i < length; ++i)
            sum += (double) d[i] * (double) d[i];
    }
    return std::sqrt(sum / (double) (length * x.getNumChannels()));
}

// Energy per octave band (centres 31.25 Hz to 16 kHz) of all channels, from averaged Hann-windowed
// spectra.
std::vector<double> octaveEnergies(const juce::AudioBuffer<float>& x, double sampleRate)
{
    // Frames are 8192 points long with a 4096-sample hop (half overlap). frame holds 2·size floats
    // because JUCE's frequency-only transform works in place on that many. Power is summed over
    // every frame and channel, and a buffer shorter than 8192 samples yields all zeros.
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<float> frame(2 * size);
    std::vector<double> power(size / 2 + 1, 0.0);
    for (int ch = 0; ch < x.getNumChannels(); ++ch)
    {
        for (int start = 0; start + size <= x.getNumSamples(); start += size / 2)
        {
            std::fill(frame.begin(), frame.end(), 0.0f);
            for (int i = 0; i < size; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / size);
                frame[(size_t) i] = (float) (w * (double) x.getSample(ch, start + i));
            }
            fft.performFrequencyOnlyForwardTransform(frame.data());
            for (int k = 0; k <= size / 2; ++k)
                power[(size_t) k] += (double) frame[(size_t) k] * (double) frame[(size_t) k];
        }
    }

    std::vector<double> octaves;
    // Ten bands with centres from 31.25 to 16000 Hz, each spanning centre/√2 to centre·√2. At 48
    // kHz a bin is 5.86 Hz wide, so the 31.25 Hz band takes bins 4 to 7. Bin 0 is never counted.
    for (double centre = 31.25; centre < 20000.0; centre *= 2.0)
    {
        double e = 0.0;
        for (int k = 1; k <= size / 2; ++k)
        {
            const double f = k * sampleRate / size;
            if (f >= centre / std::sqrt(2.0) && f < centre * std::sqrt(2.0))
                e += power[(size_t) k];
        }
        octaves.push_back(e);
    }
    return octaves;
}
} // namespace

std::string ListeningFigures::describe() const
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "RMS over 50 ms within %.3f dB (%d windows), octaves within %.3f dB (%d), peak %.3f dB",
                  worstWindowDb, windowsCompared, worstOctaveDb, octavesCompared, peakDb);
    return text;
}

ListeningFigures compareByEar(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                              double sampleRate)
{
    ListeningFigures f;
    // A window is 2400 samples at 48 kHz. A tail shorter than one window is not compared, and b is
    // read at a's positions.
    const int window = (int) std::lround(0.05 * sampleRate);
    for (int start = 0; start + window <= a.getNumSamples(); start += window)
    {
        const double ra = windowRms(a, start, window), rb = windowRms(b, start, window);
        if (ra < kSilence && rb < kSilence)
            continue;
        ++f.windowsCompared;
        // An RMS of 0.1 against silence counts 20·log10(0.1/1e-4) = 60 dB.
        f.worstWindowDb =
            std::max(f.worstWindowDb, std::abs(decibels(std::max(ra, kSilence) / std::max(rb, kSilence))));
    }

    const auto ea = octaveEnergies(a, sampleRate), eb = octaveEnergies(b, sampleRate);
    // loudest is 0 when both renders are silent or too short for one frame, and then no band is
    // compared.
    const double loudest =
        std::max(*std::max_element(ea.begin(), ea.end()), *std::max_element(eb.begin(), eb.end()));
    for (size_t k = 0; k < ea.size() && loudest > 0.0; ++k)
    {
        if (ea[k] < loudest * kOctaveRange && eb[k] < loudest * kOctaveRange)
            continue;
        ++f.octavesCompared;
        const double floor = loudest * kOctaveRange;
        f.worstOctaveDb = std::max(
            f.worstOctaveDb, std::abs(10.0 * std::log10(std::max(ea[k], floor) / std::max(eb[k], floor))));
    }

    float pa = 0.0f, pb = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
    {
        pa = std::max(pa, a.getMagnitude(ch, 0, a.getNumSamples()));
        pb = std::max(pb, b.getMagnitude(ch, 0, b.getNumSamples()));
    }
    // peakDb stays 0 when both peaks are below kSilence.
    if ((double) pa >= kSilence || (double) pb >= kSilence)
        f.peakDb = std::abs(decibels(std::max((double) pa, kSilence) / std::max((double) pb, kSilence)));
    return f;
}

void appendBlock(juce::AudioBuffer<float>& all, int& used, const juce::AudioBuffer<float>& block,
                 int numSamples)
{
    for (int ch = 0; ch < all.getNumChannels(); ++ch)
        all.copyFrom(ch, used, block, std::min(ch, block.getNumChannels() - 1), 0, numSamples);
    used += numSamples;
}
} // namespace mw::testing

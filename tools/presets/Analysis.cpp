#include "Analysis.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

namespace mw::presets
{
namespace
{
constexpr double kPi = 3.141592653589793;

int endOf(const juce::AudioBuffer<float>& audio, int end)
{
    return end < 0 ? audio.getNumSamples() : std::min(end, audio.getNumSamples());
}

double power(const juce::AudioBuffer<float>& audio, int start, int end)
{
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            sum += (double) audio.getSample(ch, i) * (double) audio.getSample(ch, i);
    return end > start ? sum / ((end - start) * audio.getNumChannels()) : 0.0;
}

// A fourth-order Butterworth filter: two second-order sections with the Q of each.
void filterInPlace(juce::AudioBuffer<float>& audio, double sampleRate, double hz, bool highPass)
{
    for (double q : {0.5411961, 1.3065630})
    {
        const auto coefficients = highPass ? juce::IIRCoefficients::makeHighPass(sampleRate, hz, q)
                                           : juce::IIRCoefficients::makeLowPass(sampleRate, hz, q);
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            juce::IIRFilter filter;
            filter.setCoefficients(coefficients);
            filter.processSamples(audio.getWritePointer(ch), audio.getNumSamples());
        }
    }
}

std::array<double, 8> foldedPower(const juce::AudioBuffer<float>& audio, double cycleSamples, int start)
{
    std::array<double, 8> slots{};
    for (int i = start; i < audio.getNumSamples(); ++i)
    {
        const double position = i / cycleSamples;
        const auto slot = std::min(7, (int) ((position - std::floor(position)) * 8.0));
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            slots[(size_t) slot] += (double) audio.getSample(ch, i) * (double) audio.getSample(ch, i);
    }
    return slots;
}
} // namespace

Regions splitRegions(const juce::AudioBuffer<float>& audio, double sampleRate)
{
    constexpr double edges[] = {250.0, 1500.0, 6000.0};
    Regions regions;
    for (size_t r = 0; r < regions.size(); ++r)
    {
        regions[r].makeCopyOf(audio);
        if (r > 0)
            filterInPlace(regions[r], sampleRate, edges[r - 1], true);
        if (r < 3)
            filterInPlace(regions[r], sampleRate, edges[r], false);
    }
    return regions;
}

double toDb(double value)
{
    return value > 1.0e-7 ? 20.0 * std::log10(value) : -150.0;
}

double rmsDb(const juce::AudioBuffer<float>& audio, int start, int end)
{
    return toDb(std::sqrt(power(audio, start, endOf(audio, end))));
}

double peakDb(const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max(peak, audio.getMagnitude(ch, 0, audio.getNumSamples()));
    return toDb(peak);
}

double cycleContrastDb(const juce::AudioBuffer<float>& audio, double cycleSamples, int start)
{
    const auto slots = foldedPower(audio, cycleSamples, start);
    const auto [quietest, loudest] = std::minmax_element(slots.begin(), slots.end());
    if (*loudest <= 0.0)
        return 0.0;
    return 10.0 * std::log10(*loudest / std::max(*quietest, *loudest * 1.0e-15));
}

int loudestSlot(const juce::AudioBuffer<float>& audio, double cycleSamples, int start)
{
    const auto slots = foldedPower(audio, cycleSamples, start);
    return (int) (std::max_element(slots.begin(), slots.end()) - slots.begin());
}

double sideOverMidDb(const juce::AudioBuffer<float>& audio, int start, int end)
{
    if (audio.getNumChannels() < 2)
        return -150.0;
    end = endOf(audio, end);
    double mid = 0.0, side = 0.0;
    for (int i = start; i < end; ++i)
    {
        const double l = audio.getSample(0, i), r = audio.getSample(1, i);
        mid += (l + r) * (l + r);
        side += (l - r) * (l - r);
    }
    if (side <= 0.0)
        return -150.0;
    return mid > 0.0 ? 10.0 * std::log10(side / mid) : 150.0;
}

double riseOverFallDb(const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int frame = (int) (sampleRate * 0.005);
    double rise = 0.0, fall = 0.0, previous = -1.0;
    for (int start = 0; start + frame <= audio.getNumSamples(); start += frame)
    {
        const double level = std::sqrt(power(audio, start, start + frame));
        if (previous >= 0.0)
        {
            const double step = level - previous;
            (step > 0.0 ? rise : fall) += step * step;
        }
        previous = level;
    }
    if (rise <= 0.0 || fall <= 0.0)
        return 0.0;
    return 10.0 * std::log10(rise / fall);
}

double harmonicsDb(const juce::AudioBuffer<float>& audio, double sampleRate, double toneHz, int start)
{
    const int length = std::min(audio.getNumSamples() - start, (int) sampleRate);
    if (length <= 0)
        return -150.0;
    // A Hann window keeps the grains' sidebands around each partial from leaking into the others.
    auto partialPower = [&](double hz) {
        std::complex<double> sum;
        const double step = 2.0 * kPi * hz / sampleRate;
        for (int i = 0; i < length; ++i)
        {
            double x = 0.0;
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                x += (double) audio.getSample(ch, start + i);
            const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * i / length);
            sum += x * window * std::polar(1.0, -step * i);
        }
        return std::norm(sum);
    };
    const double fundamental = partialPower(toneHz);
    double harmonics = 0.0;
    for (int h = 2; h <= 8 && h * toneHz < sampleRate / 2; ++h)
        harmonics += partialPower(h * toneHz);
    if (fundamental <= 0.0)
        return 150.0;
    return harmonics > 0.0 ? 10.0 * std::log10(harmonics / fundamental) : -150.0;
}

Centroid spectralCentroid(const juce::AudioBuffer<float>& audio, double sampleRate, int start, int end)
{
    constexpr int order = 11, size = 1 << order;
    end = endOf(audio, end);
    juce::dsp::FFT fft(order);
    juce::dsp::WindowingFunction<float> window((size_t) size, juce::dsp::WindowingFunction<float>::hann);
    std::vector<float> data((size_t) size * 2);

    struct Frame
    {
        double energy, centroid;
    };
    std::vector<Frame> frames;
    double loudest = 0.0;
    for (int at = start; at + size <= end; at += size)
    {
        std::fill(data.begin(), data.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                data[(size_t) i] += audio.getSample(ch, at + i);
        window.multiplyWithWindowingTable(data.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform(data.data());
        double energy = 0.0, weighted = 0.0;
        for (int bin = 1; bin < size / 2; ++bin)
        {
            const double p = (double) data[(size_t) bin] * (double) data[(size_t) bin];
            energy += p;
            weighted += p * bin * sampleRate / size;
        }
        if (energy > 0.0)
            frames.push_back({energy, weighted / energy});
        loudest = std::max(loudest, energy);
    }

    double sum = 0.0, sumLog = 0.0, sumLogSquared = 0.0;
    int used = 0;
    for (const auto& f : frames)
    {
        if (f.energy < loudest * 1.0e-4) // 40 dB below the loudest frame: a tail or a pause
            continue;
        sum += f.centroid;
        sumLog += std::log2(f.centroid);
        sumLogSquared += std::log2(f.centroid) * std::log2(f.centroid);
        ++used;
    }
    if (used == 0)
        return {};
    const double meanLog = sumLog / used;
    return {sum / used, std::sqrt(std::max(0.0, sumLogSquared / used - meanLog * meanLog))};
}

double levelMovementDb(const juce::AudioBuffer<float>& audio, double sampleRate, int start, int end)
{
    const int frame = (int) (sampleRate * 0.05);
    end = endOf(audio, end);
    double sum = 0.0, sumSquared = 0.0;
    int used = 0;
    for (int at = start; at + frame <= end; at += frame)
    {
        const double db = rmsDb(audio, at, at + frame);
        if (db < -80.0)
            continue;
        sum += db;
        sumSquared += db * db;
        ++used;
    }
    if (used < 2)
        return 0.0;
    const double mean = sum / used;
    return std::sqrt(std::max(0.0, sumSquared / used - mean * mean));
}
} // namespace mw::presets

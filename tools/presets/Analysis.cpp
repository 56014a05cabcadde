/*
 * Measures rendered audio buffers: level, peak, stereo width, how fast the level rises against how
 * fast it falls, harmonic content, how far a tone smears, and spectral centroid, both overall and
 * by position within a repeating cycle. The public functions read the buffer they are given and
 * leave it unchanged; only splitRegions returns filtered copies. They share the private helpers
 * power, filterInPlace, foldedPower and centroidFrames. Decibel results go through toDb, with -150
 * standing for silence and +150 for an infinite ratio. A negative end index means "to the end of
 * the buffer".
 */
#include "Analysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace mw::presets
{
namespace
{
constexpr double kPi = 3.141592653589793;

// A negative end selects the whole buffer, and a larger end is clamped. For example, end -1 or end
// 60000 on a 48000-sample buffer both give 48000.
int endOf(const juce::AudioBuffer<float>& audio, int end)
{
    return end < 0 ? audio.getNumSamples() : std::min(end, audio.getNumSamples());
}

// The mean square over every channel and the range [start, end), with 0 for an empty range. For
// example, two channels of 100 samples each at 0.5 give 50 / 200 = 0.25.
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
    // Each pass filters the output of the previous one. A fresh IIRFilter per channel and per
    // section starts every pass from zero state at the buffer's first sample.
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

// Sums the power of each sample into one of eight slots by its position within the cycle. With
// cycleSamples 1000, sample 2300 has position 2.3, fraction 0.3, and goes to slot 2. min(7, ...)
// keeps a fraction that rounds to 1.0 inside the array.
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

// Copies the audio once per region. Region 0 is only low-passed at 250 Hz. Each middle region is
// high-passed at the edge below it and low-passed at the edge above it. A region with index 3 is
// only high-passed at 6000 Hz.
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

// Converts amplitude to dB. Anything at or below 1e-7 (-140 dB), including zero, gives the -150
// floor. For example, 0.5 gives about -6.02 dB.
double toDb(double value)
{
    return value > 1.0e-7 ? 20.0 * std::log10(value) : -150.0;
}

double rmsDb(const juce::AudioBuffer<float>& audio, int start, int end)
{
    return toDb(std::sqrt(power(audio, start, endOf(audio, end))));
}

// The largest absolute sample over all channels, in dB.
double peakDb(const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max(peak, audio.getMagnitude(ch, 0, audio.getNumSamples()));
    return toDb(peak);
}

// Compares the loudest and the quietest of the eight cycle slots in dB. Silence gives 0. The
// quietest slot is floored at 1e-15 of the loudest, so an empty slot caps the result at 150 dB.
// For example, slot powers of 4 and 1 give 6.02 dB.
double cycleContrastDb(const juce::AudioBuffer<float>& audio, double cycleSamples, int start)
{
    const auto slots = foldedPower(audio, cycleSamples, start);
    const auto [quietest, loudest] = std::minmax_element(slots.begin(), slots.end());
    if (*loudest <= 0.0)
        return 0.0;
    return 10.0 * std::log10(*loudest / std::max(*quietest, *loudest * 1.0e-15));
}

// The power-weighted circular mean of where each sample falls in the cycle, returned as a fraction
// from 0 to 1. The angle uses the absolute index i, so the phase is measured from sample 0, not
// from start. Power gathered a quarter cycle in gives 0.25.
double loudestPhase(const juce::AudioBuffer<float>& audio, double cycleSamples, int start)
{
    double x = 0.0, y = 0.0;
    for (int i = start; i < audio.getNumSamples(); ++i)
    {
        double p = 0.0;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            p += (double) audio.getSample(ch, i) * (double) audio.getSample(ch, i);
        const double angle = 2.0 * kPi * i / cycleSamples;
        x += p * std::cos(angle);
        y += p * std::sin(angle);
    }
    const double phase = std::atan2(y, x) / (2.0 * kPi);
    return phase < 0.0 ? phase + 1.0 : phase;
}

// The energy of L-R over the energy of L+R, in dB. Mono input and identical channels give -150.
// Side with no mid, as when one channel is the negative of the other, gives +150.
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

// Takes the RMS of consecutive 5 ms frames (240 samples at 48 kHz) and sums the squared upward and
// downward steps between neighbouring frames separately. The result is positive when the level
// climbs in larger steps than it falls. It is 0 when there are no rises or no falls at all.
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

// Compares the power at harmonics 2 to 8 with the power at the fundamental. Each one is a
// single-frequency DFT of the channel sum over at most one second from start. Harmonics at or
// above Nyquist are skipped: for a 5000 Hz tone at 48 kHz only harmonics 2 to 4 count, because
// 25000 exceeds 24000.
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
    // A fundamental with no power makes the ratio infinite, reported as +150.
    if (fundamental <= 0.0)
        return 150.0;
    return harmonics > 0.0 ? 10.0 * std::log10(harmonics / fundamental) : -150.0;
}

// Uses a 65536-sample FFT of the channel sum, and returns 0 when fewer samples than that follow
// start. It looks at bins within a factor of √2 of the tone. Bins within 4 Hz count as near and
// the rest as away. At 48 kHz a bin is about 0.732 Hz wide, so "near" spans about 11 bins.
double toneSmearDb(const juce::AudioBuffer<float>& audio, double sampleRate, double toneHz, int start)
{
    constexpr int order = 16, size = 1 << order;
    if (start + size > audio.getNumSamples())
        return 0.0;
    juce::dsp::FFT fft(order);
    juce::dsp::WindowingFunction<float> window((size_t) size, juce::dsp::WindowingFunction<float>::hann);
    // The frequency-only transform works in place and needs a buffer twice the FFT size.
    std::vector<float> data((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            data[(size_t) i] += audio.getSample(ch, start + i);
    window.multiplyWithWindowingTable(data.data(), (size_t) size);
    fft.performFrequencyOnlyForwardTransform(data.data());
    double near = 0.0, away = 0.0;
    const double binHz = sampleRate / size;
    for (int bin = (int) (toneHz / std::sqrt(2.0) / binHz); bin <= (int) (toneHz * std::sqrt(2.0) / binHz);
         ++bin)
    {
        const double p = (double) data[(size_t) bin] * (double) data[(size_t) bin];
        (std::abs(bin * binHz - toneHz) <= 4.0 ? near : away) += p;
    }
    if (near <= 0.0)
        return 150.0;
    return away > 0.0 ? 10.0 * std::log10(away / near) : -150.0;
}

namespace
{
// One analysis frame: the sample index at its middle, its spectral energy, and its centroid in Hz.
struct CentroidFrame
{
    int middle;
    double energy, centroid;
};

// Centroids of Hann-windowed frames of 2048 samples, every 1024 samples, from start to end.
std::vector<CentroidFrame> centroidFrames(const juce::AudioBuffer<float>& audio, double sampleRate, int start,
                                          int end)
{
    constexpr int order = 11, size = 1 << order;
    juce::dsp::FFT fft(order);
    juce::dsp::WindowingFunction<float> window((size_t) size, juce::dsp::WindowingFunction<float>::hann);
    std::vector<float> data((size_t) size * 2);
    std::vector<CentroidFrame> frames;
    // Frames are 2048 samples long with a hop of 1024, and only frames that lie wholly before end
    // are used.
    for (int at = start; at + size <= end; at += size / 2)
    {
        std::fill(data.begin(), data.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                data[(size_t) i] += audio.getSample(ch, at + i);
        window.multiplyWithWindowingTable(data.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform(data.data());
        double energy = 0.0, weighted = 0.0;
        // Bin 0 (DC) is skipped. Bin k stands for k * sampleRate / 2048 Hz, so bin 100 at 48 kHz
        // is about 2343.75 Hz.
        for (int bin = 1; bin < size / 2; ++bin)
        {
            const double p = (double) data[(size_t) bin] * (double) data[(size_t) bin];
            energy += p;
            weighted += p * bin * sampleRate / size;
        }
        if (energy > 0.0)
            frames.push_back({at + size / 2, energy, weighted / energy});
    }
    // Frames 40 dB below the loudest are a tail or a pause, where the centroid is noise.
    double loudest = 0.0;
    for (const auto& f : frames)
        loudest = std::max(loudest, f.energy);
    // A power ratio of 1e-4 is the 40 dB threshold.
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [&](const CentroidFrame& f) { return f.energy < loudest * 1.0e-4; }),
                 frames.end());
    return frames;
}
} // namespace

// Returns the arithmetic mean of the frame centroids in Hz, and the standard deviation of their
// log2, which is the spread in octaves. With no usable frames it returns a default Centroid.
Centroid spectralCentroid(const juce::AudioBuffer<float>& audio, double sampleRate, int start, int end)
{
    const auto frames = centroidFrames(audio, sampleRate, start, endOf(audio, end));
    if (frames.empty())
        return {};
    double sum = 0.0, sumLog = 0.0, sumLogSquared = 0.0;
    for (const auto& f : frames)
    {
        sum += f.centroid;
        sumLog += std::log2(f.centroid);
        sumLogSquared += std::log2(f.centroid) * std::log2(f.centroid);
    }
    const double n = (double) frames.size();
    const double meanLog = sumLog / n;
    return {sum / n, std::sqrt(std::max(0.0, sumLogSquared / n - meanLog * meanLog))};
}

// Groups frames by the quarter of the cycle that their middle sample falls in, and takes the
// geometric mean of the centroids in each quarter. Quarters with no frames give 0. For example,
// with cycleSamples 48000 a middle of 13024 is at 0.271, which is quarter 1.
std::array<double, 4> centroidByQuarter(const juce::AudioBuffer<float>& audio, double sampleRate,
                                        double cycleSamples, int start, int end)
{
    std::array<double, 4> sumLog{}, count{};
    for (const auto& f : centroidFrames(audio, sampleRate, start, endOf(audio, end)))
    {
        const double position = f.middle / cycleSamples;
        const auto quarter = (size_t) std::min(3, (int) ((position - std::floor(position)) * 4.0));
        sumLog[quarter] += std::log2(f.centroid);
        count[quarter] += 1.0;
    }
    std::array<double, 4> hz{};
    for (size_t q = 0; q < 4; ++q)
        hz[q] = count[q] > 0.0 ? std::exp2(sumLog[q] / count[q]) : 0.0;
    return hz;
}

// The standard deviation of the dB levels of 50 ms frames (2400 samples at 48 kHz). Frames below
// -80 dB are left out, and fewer than two remaining frames give 0.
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

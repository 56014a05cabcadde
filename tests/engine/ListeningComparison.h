#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

// Two renders compared by what a listener hears rather than sample by sample: loudness in short
// windows, spectral balance, peaks. Used where two engines may make different (equally valid)
// random decisions and their outputs part.
namespace mw::testing
{
struct ListeningFigures
{
    double worstWindowDb = 0.0; // largest RMS difference over 50 ms windows
    double worstOctaveDb = 0.0; // largest difference of the energy in an octave band
    double peakDb = 0.0;        // difference of the peaks
    int windowsCompared = 0;
    int octavesCompared = 0;

    std::string describe() const;
};

// Both buffers: same channel count and length. Windows and octaves far below full scale, or far
// below the loudest octave, carry nothing a listener would hear and are left out.
ListeningFigures compareByEar(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                              double sampleRate);

// Appends block to the end of the growing buffer all (the first numSamples samples of each
// channel).
void appendBlock(juce::AudioBuffer<float>& all, int& used, const juce::AudioBuffer<float>& block,
                 int numSamples);
} // namespace mw::testing

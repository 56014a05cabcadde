#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace mw::presets
{
// Measurements on rendered audio, for designing presets by numbers rather than by ear.

// The four frequency regions the measurements split a signal into; roughly where the default
// bands sit.
inline constexpr std::array<const char*, 4> kRegionNames{"<250", "250-1.5k", "1.5k-6k", ">6k"};

// A signal split into the four regions, each with the signal's channels, by fourth-order
// Butterworth high- and low-pass filters.
using Regions = std::array<juce::AudioBuffer<float>, 4>;
Regions splitRegions(const juce::AudioBuffer<float>& audio, double sampleRate);

// Decibels of an RMS or peak value; -150 for silence.
double toDb(double value);

// Over all channels together, from start to end (-1: to the end of the signal).
double rmsDb(const juce::AudioBuffer<float>& audio, int start = 0, int end = -1);
double peakDb(const juce::AudioBuffer<float>& audio);

// How strongly the level follows a cycle of the given length: the signal's power folded onto
// the cycle in eight slots (from start on), then the loudest slot over the quietest, in dB. A
// gate that opens for half of every cycle shows as a large number; a steady sound as nearly 0.
// The cycle starts at sample 0, where the plug-in's gates and LFOs start.
double cycleContrastDb(const juce::AudioBuffer<float>& audio, double cycleSamples, int start);

// Where in the cycle the sound is loudest, as a fraction of the cycle (0 to 1): the power's
// circular mean over the cycle, to tell where a gate is open.
double loudestPhase(const juce::AudioBuffer<float>& audio, double cycleSamples, int start);

// The side signal's power over the mid signal's, in dB: how wide the stereo image is. Mono is
// -150.
double sideOverMidDb(const juce::AudioBuffer<float>& audio, int start = 0, int end = -1);

// Sharp rises against sharp falls of the level (5 ms steps of the RMS envelope), in dB: drums as
// played rise fast and fall slowly (positive); reversed hits swell and stop (lower or negative).
double riseOverFallDb(const juce::AudioBuffer<float>& audio, double sampleRate);

// The power of the 2nd to 8th harmonic of a tone over that of the tone itself, in dB, over
// whole cycles of the tone from start.
double harmonicsDb(const juce::AudioBuffer<float>& audio, double sampleRate, double toneHz, int start);

// How far a steady tone is smeared away from its pitch: the power more than 4 Hz away from it
// over the power within 4 Hz, within half an octave either side, in dB, over 65536 samples
// from start. Grains that keep the pitch give a low number; detuned grains a high one.
double toneSmearDb(const juce::AudioBuffer<float>& audio, double sampleRate, double toneHz, int start);

// The spectral centroid (power-weighted mean frequency) in frames of about 43 ms: its mean in Hz
// and how much it moves, as the standard deviation of its log2 (octaves), over frames that are
// not near silence.
struct Centroid
{
    double meanHz = 0.0;
    double movementOctaves = 0.0;
};
Centroid spectralCentroid(const juce::AudioBuffer<float>& audio, double sampleRate, int start = 0,
                          int end = -1);

// The spectral centroid in each quarter of a cycle that starts at sample 0 (geometric mean over
// the frames whose middle falls in that quarter), from start to end: a pitch or filter that
// moves in time with the cycle shows as a pattern across the four.
std::array<double, 4> centroidByQuarter(const juce::AudioBuffer<float>& audio, double sampleRate,
                                        double cycleSamples, int start, int end);

// How much the level moves over time: the standard deviation of the 50 ms RMS in dB.
double levelMovementDb(const juce::AudioBuffer<float>& audio, double sampleRate, int start, int end);
} // namespace mw::presets

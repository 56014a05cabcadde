/*
 * Measures the test material dry, through the default settings and through each preset of the
 * bank, and prints each set of numbers as a block on standard output. report takes the dry and
 * default measures first, because later blocks show their demo RMS against the dry one and their
 * region levels against the defaults. measureDesigns then collects the presets' measures in bank
 * order. printDistances compares them pairwise through a member function pointer, so one
 * nearest-neighbour search serves both the full level vector and the demo-only vector.
 */
#include "Report.h"

#include "Analysis.h"
#include "Bank.h"
#include "Material.h"
#include "Measures.h"

#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

namespace mw::presets
{
namespace
{
juce::String f1(double value)
{
    return juce::String(value, 1);
}

juce::String signedDb(double value)
{
    // A sign is added only to values of zero or more, since negatives already carry one: 3.0 gives
    // "+3.0" and -1.5 gives "-1.5", so every difference reads as a change.
    return (value >= 0.0 ? "+" : "") + f1(value);
}

// With a reference, each region's difference follows in brackets, so a level of -12.0 against
// -14.5 prints "-12.0 (+2.5)"; a null reference prints the levels alone.
juce::String regionsText(const std::array<double, 4>& levels, const std::array<double, 4>* reference)
{
    juce::StringArray parts;
    for (size_t r = 0; r < 4; ++r)
        parts.add(
            juce::String(kRegionNames[r]) + " " + f1(levels[r]) +
            (reference != nullptr ? " (" + signedDb(levels[r] - (*reference)[r]) + ")" : juce::String()));
    return parts.joinIntoString("  ");
}

juce::String hzList(const std::array<double, 4>& hz)
{
    juce::StringArray parts;
    for (double h : hz)
        parts.add(juce::String(h, 0));
    return parts.joinIntoString(" ");
}

void printDemo(const Measures& r, const Measures& dry, const Measures* base)
{
    // The RMS is the only figure set against the dry input; the regions below are set against
    // base, which is null for the two baseline blocks.
    std::cout << "  demo   RMS " << f1(r.demoRms) << " dB (" << signedDb(r.demoRms - dry.demoRms)
              << " vs dry), peak " << f1(r.demoPeak) << " dBFS, side " << f1(r.demoSide) << " dB, rise/fall "
              << f1(r.demoRiseFall) << " dB, tail " << f1(r.demoTail) << " dB\n";
    std::cout << "         regions "
              << regionsText(r.demoRegions, base != nullptr ? &base->demoRegions : nullptr) << "\n";
    std::cout << "         cycle contrast";
    for (size_t c = 0; c < kCycleNames.size(); ++c)
        std::cout << "  " << kCycleNames[c] << " " << f1(r.demoContrast[c]);
    std::cout << "\n";
    std::cout << "         side by region " << regionsText(r.demoRegionSides, nullptr) << "\n";
    std::cout << "         contrast by region";
    // The demo's regions are folded onto three cycles only, so this loop runs over the three
    // region cycle names while the whole-signal contrast above uses all four.
    for (size_t c = 0; c < kRegionCycleNames.size(); ++c)
    {
        std::cout << "  " << kRegionCycleNames[c] << ":";
        for (double contrast : r.demoRegionContrast[c])
            std::cout << " " << f1(contrast);
    }
    std::cout << "\n";
}

void printPad(const Measures& r, const Measures* base)
{
    std::cout << "  pad    regions "
              << regionsText(r.padRegions, base != nullptr ? &base->padRegions : nullptr) << "\n";
    std::cout << "         centroid " << juce::String(r.padCentroidHz, 0) << " Hz, moves "
              << juce::String(r.padCentroidMove, 3) << " oct; by quarter bar " << hzList(r.padCentroidByBar)
              << "; by quarter beat " << hzList(r.padCentroidByBeat) << "\n";
    std::cout << "         level moves " << f1(r.padLevelMove) << " dB; side/mid " << f1(r.padWidth)
              << " dB; tail " << f1(r.padTail) << " dB; frozen " << f1(r.frozenTail)
              << " dB; lows loudest at " << juce::String(r.padLowLoudestPhase, 2) << " of the beat"
              << "\n";
}

void printDrums(const Measures& r)
{
    std::cout << "  drums  rise/fall " << f1(r.drumsRiseFall) << " dB, above 250 Hz "
              << f1(r.drumsUpperRiseFall) << " dB, highs on 16ths " << f1(r.drumsHighsChop) << " dB\n";
}

void printNoise(const Measures& r)
{
    std::cout << "  noise  cycle contrast (dB, by region)";
    for (size_t c = 0; c < kCycleNames.size(); ++c)
    {
        std::cout << "  " << kCycleNames[c] << ":";
        for (double contrast : r.noiseContrast[c])
            std::cout << " " << f1(contrast);
    }
    std::cout << "\n         loudest at (fraction of the cycle, by region) 1/16:";
    for (double phase : r.noiseOpen16)
        std::cout << " " << juce::String(phase, 2);
    std::cout << ", 1/8T:";
    for (double phase : r.noiseOpen8T)
        std::cout << " " << juce::String(phase, 2);
    std::cout << "\n";
}

void printSines(const Measures& r)
{
    std::cout << "  sines  80 Hz harmonics " << f1(r.bassHarmonics) << " dB, 1 kHz smeared "
              << f1(r.toneSmear) << " dB\n";
}

// Levels are shown against the dry input, and a preset's regions against the defaults' (base).
void printMeasures(const juce::String& title, const Measures& r, const Measures& dry, const Measures* base)
{
    std::cout << "== " << title << "\n";
    printDemo(r, dry, base);
    printPad(r, base);
    printDrums(r);
    printNoise(r);
    printSines(r);
}

using Measured = std::vector<std::pair<juce::String, Measures>>;

// Each preset's measures, printed as they are taken: the whole bank takes a while.
Measured measureDesigns(const juce::StringArray& only, const Material& material, const Measures& dry,
                        const Measures& base)
{
    Measured measured;
    for (const auto& design : presetDesigns())
    {
        // An empty list takes every preset; otherwise names are matched ignoring case, and a
        // listed name that matches no preset is passed over without a message.
        if (!only.isEmpty() && !only.contains(design.name, true))
            continue;
        // Each preset is printed and flushed as soon as it is measured, so the output shows
        // progress during the long run.
        measured.emplace_back(design.name, measure(&design, material, false));
        printMeasures(design.name, measured.back().second, dry, &base);
        std::cout << std::flush;
    }
    return measured;
}

// Euclidean distance in the vectors' own units; b is read at every index of a, so it must be at
// least as long as a.
double distance(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

using Vector = std::vector<double> (Measures::*)() const;

// Each preset's distance from the defaults and from the preset nearest to it, by one vector.
void printDistances(const char* title, Vector vector, const Measured& measured, const Measures& base)
{
    std::cout << "\n" << title << "\n";
    for (const auto& [name, m] : measured)
    {
        juce::String nearest;
        // Starts far above any distance the loop compares, so the first other preset replaces it;
        // with a single preset measured, nearest stays empty and only the distance from the
        // defaults is printed.
        double nearestDistance = 1.0e9;
        for (const auto& [other, o] : measured)
            if (other != name && distance((m.*vector)(), (o.*vector)()) < nearestDistance)
            {
                nearestDistance = distance((m.*vector)(), (o.*vector)());
                nearest = other;
            }
        std::cout << "  " << name.paddedRight(' ', 24) << " from default "
                  << f1(distance((m.*vector)(), (base.*vector)()));
        if (nearest.isNotEmpty())
            std::cout << ", nearest " << nearest << " " << f1(nearestDistance);
        std::cout << "\n";
    }
}
} // namespace

void report(const juce::StringArray& only)
{
    const auto material = makeMaterial();
    // Two baselines: the material measured as it is (dry true), and the material rendered with no
    // design, that is, with the default settings.
    const auto dry = measure(nullptr, material, true);
    const auto base = measure(nullptr, material, false);
    // The dry block is compared with itself, so its RMS change always prints +0.0.
    printMeasures("(dry input)", dry, dry, nullptr);
    printMeasures("(default settings)", base, dry, nullptr);

    // Distances are printed only once every preset is measured, because each preset's nearest
    // neighbour needs them all.
    const auto measured = measureDesigns(only, material, dry, base);
    printDistances(
        "Distance of the level vectors (dB: demo regions, side, rise/fall, tail and cycle contrasts; pad "
        "regions; noise cycle contrasts)",
        &Measures::levelVector, measured, base);
    printDistances("Distance on the demo alone (by region: level, side level, 1/4, 1/8T and 1/16 contrasts; "
                   "rise/fall, tail)",
                   &Measures::demoVector, measured, base);
}
} // namespace mw::presets

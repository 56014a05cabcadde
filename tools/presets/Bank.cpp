/*
 * Holds the factory preset table and turns its band shorthand into plain settings. presetDesigns
 * builds the table once and hands out the same vector by reference on every call. expandSettings
 * takes one design from that table and spells out each "#" form as one "ID=VALUE" per band. It
 * keeps the table's order, so a later setting still replaces an earlier one when the settings are
 * applied in turn.
 */
#include "Bank.h"

namespace mw::presets
{
// Every preset starts from the defaults: four plain band-pass bands (Low 200 Hz, LowMid 1 kHz,
// HiMid 5 kHz, High 12 kHz), no grains in the output (grain mix 0), no gate, no LFO, no bleed.
// mottlewisp-make-presets --report measures what each of these does to the demo and to other
// material; the numbers there are why the values are what they are.
const std::vector<PresetDesign>& presetDesigns()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. Within a design, settings are applied in the order written. A "#" setting covers only
    // the bands it lists, so "grainMix#123=1" followed by "grainMix0=0.7" gives bands 1 to 3 a mix
    // of 1 and band 0 a mix of 0.7, rather than one replacing the other.
    static const std::vector<PresetDesign> designs{
        {"Drum Chop Highs",
         "Drums with the hats and cymbals chopped by a 16th-note gate; kick and body stay whole.",
         {"gateOn#23=on", "gateDiv#23=1/16", "gateAttack#23=0.02", "gateDepth2=0.9", "gateRelease2=0.08",
          "gateDepth3=1", "gateRelease3=0.05", "bandGain2=2", "bandGain3=3"}},
        {"Octave Shimmer",
         "Octave-up grains over the upper bands: a bright shimmer above the original.",
         {"grainPitch#123=12", "grainMix1=0.35", "grainSize1=160", "grainDensity1=20", "grainScatter1=0.3",
          "bandCenter2=3000", "grainMix2=0.55", "grainSize2=180", "grainDensity2=24", "grainScatter2=0.35",
          "bandCenter3=8000", "grainMix3=0.6", "grainSize3=140", "grainDensity3=30", "grainScatter3=0.4",
          "grainPitchSpread#23=0.1", "bandGain3=3", "masterOut=1.5"}},
        {"Endless Pad",
         "Long, dense grains smear any input into a sustained pad; press Freeze on a band to hold it.",
         {"bandWidth#=80", "grainSize#=1200", "grainDensity#=24", "grainScatter#=0.6",
          "grainPitchSpread#=0.2", "grainRevProb#=25", "grainMix#123=1", "grainMix0=0.7", "masterOut=4"}},
        {"Reverse Bloom",
         "Backwards grains that swell into each hit behind the dry sound; the low band stays dry.",
         {"grainRevProb#123=100", "grainSize#123=500", "grainDensity#123=8", "grainMix#123=0.8",
          "grainScatter#123=0.2", "masterOut=2"}},
        {"Gritty Low Drive",
         "Saturated grains on the low and low-mid bands: grit and harmonics under a clean top.",
         {"bandCenter0=150", "bandWidth0=70", "grainDrive0=0.12", "grainMix0=0.8", "grainSize0=60",
          "grainDensity0=40", "bandGain0=-12", "grainDrive1=0.06", "grainMix1=0.5", "grainSize1=40",
          "grainDensity1=50", "bandGain1=-4"}},
        {"Wide Scatter Cloud",
         "A wide stereo cloud of scattered, slightly detuned grains from every band.",
         {"bandWidth#=70", "grainScatter#=1", "grainPitchSpread#=0.7", "grainSize#=150", "grainDensity#=40",
          "grainRevProb#=20", "grainMix#123=0.85", "grainMix0=0.5", "masterOut=3"}},
        {"Slow Evolving Texture",
         "LFOs drift each band's centre and grain density over many seconds: a texture that keeps moving.",
         {"lfoOn#=on", "lfoRate0=0.1", "lfoRate1=0.13", "lfoRate2=0.17", "lfoRate3=0.21", "lfoD_ctr#=0.6",
          "lfoP_ctr1=0.25", "lfoP_ctr2=0.5", "lfoP_ctr3=0.75", "lfoD_den#=0.9", "lfoM_den#=0.6",
          "lfoP_den#=0.25", "grainMix#=0.8", "grainSize#=250", "grainDensity#=15", "grainScatter#=0.5",
          "masterOut=1"}},
        {"Subtle Thickener",
         "A light, slightly detuned grain double under the dry sound, which stays in front.",
         {"grainMix#=0.3", "grainPitchSpread#=0.1", "grainSize#=70", "grainDensity#=30", "grainScatter#=0.2",
          "masterOut=1"}},
        {"Bleed Feedback Texture",
         "Each band's grains feed the next band: a self-feeding, ringing texture that outlives the input.",
         {"feedbackAmt#=0.6", "grainMix#=0.8", "grainSize#=200", "grainDensity#=12", "grainScatter#=0.5",
          "grainRevProb#=30", "masterOut=-3"}},
        {"Tape Stop Reverse",
         "Reversed grains whose pitch slides down an octave every bar, like a tape slowing to a halt.",
         {"grainRevProb#=100", "grainPitch#=-6", "lfoOn#=on", "lfoSync#=on", "lfoDiv#=1/1", "lfoShape#=Saw-",
          "lfoD_pit#=0.5", "grainMix#=0.9", "grainSize#=250", "grainDensity#=16", "masterOut=1"}},
        {"Sub Octave Rumble",
         "Grains an octave down from the low and low-mid bands: weight and rumble under thin sources.",
         {"grainPitch#01=-12", "bandCenter0=160", "grainMix0=0.6", "grainSize0=120", "grainDensity0=25",
          "bandGain0=3", "bandCenter1=400", "grainMix1=0.5", "grainSize1=100", "grainDensity1=30"}},
        {"Pitch Spread Choir",
         "Many grains detuned a little around the original: a soft, choir-like chorus on tonal parts.",
         {"grainPitchSpread#123=0.6", "grainMix#123=0.85", "grainDensity#123=45", "grainSize#123=220",
          "grainScatter#123=0.3", "masterOut=1"}},
        {"Lo-Fi Radio",
         "The sound squeezed into a narrow midrange with mild grit: an old radio or a phone line.",
         {"bandEnabled0=off", "bandEnabled3=off", "bandCenter1=800", "bandCenter2=2000", "bandWidth#12=25",
          "grainDrive#12=0.04", "grainMix#12=0.5", "grainSize#12=25", "grainDensity#12=80"}},
        {"Filter Sweep Gate",
         "The middle bands swept by a bar-long LFO and pulsed by an 8th-note gate: a moving filter.",
         {"lfoOn#12=on", "lfoSync#12=on", "lfoDiv#12=1/1", "lfoShape#12=Tri", "lfoD_ctr#12=0.7",
          "lfoP_ctr2=0.5", "bandWidth#12=25", "gateOn#12=on", "gateDiv#12=1/8", "gateDepth#12=0.85",
          "gatePhase2=0.5"}},
        {"Glitch Scatter Drums",
         "Beat-synced 16th grains, scattered, reversed and re-pitched at random: glitchy drum edits.",
         {"grainSync#=on", "grainDiv#=1/16", "grainScatter#=1", "grainRevProb#=40", "grainDensity#=8",
          "lfoOn#=on", "lfoSync#=on", "lfoDiv#=1/16", "lfoShape#=Rand", "lfoD_pit#=0.25", "grainMix#123=0.75",
          "grainMix0=0.5", "masterOut=2"}},
        {"Triplet Band Pulse",
         "Each band gated on 8th-note triplets, one after another: a pulse that rolls across the spectrum.",
         {"gateOn#=on", "gateDiv#=1/8T", "gateDepth#=0.9", "gateAttack#=0.05", "gateRelease#=0.1",
          "gatePhase1=0.25", "gatePhase2=0.5", "gatePhase3=0.75", "bandWidth#=30", "masterOut=1"}},
        {"Dark Reverse Swell",
         "Long reversed grains from the lower bands with the top turned down: dark swells.",
         {"bandEnabled3=off", "bandGain2=-12", "grainRevProb#01=100", "grainSize#01=700", "grainMix#01=0.85",
          "grainDensity#01=6", "grainScatter#01=0.3", "masterOut=1.5"}},
        {"Stepped Pitch Sequence",
         "Grains jump between the root, the fifth and the octave in 8th-note steps: an arpeggio from a held "
         "sound.",
         {"lfoOn#12=on", "lfoSync#12=on", "lfoDiv#12=1/8", "lfoShape#12=Step", "grainMix#12=1",
          "grainSize#12=60", "grainDensity#12=40", "grainPitch1=6", "lfoD_pit1=0.5", "grainPitch2=3.5",
          "lfoD_pit2=0.29", "lfoM_pit2=0.5", "masterOut=1"}},
        {"Sidechain Pump",
         "Pads and bass duck after every beat and swell back: a pumping feel without a sidechain.",
         {"gateOn#01=on", "gateDiv#01=1/4", "gateAttack#01=0.45", "gateRelease#01=0.02", "gatePhase#01=0.45",
          "gateDepth0=0.7", "gateDepth1=0.6", "masterOut=1.5"}},
    };
    return designs;
}

// Rewrites each setting in turn; the result can be longer than the design's list but is never
// reordered. Example: "bandWidth#=80" has no digits after "#" and becomes bandWidth0=80 through
// bandWidth3=80, while "grainMix0=0.7" is copied as it is.
juce::StringArray expandSettings(const PresetDesign& design)
{
    juce::StringArray settings;
    // Each const char* becomes a juce::String here so the string helpers below can split it.
    for (const juce::String setting : design.settings)
    {
        // Only the part before the first "=" is searched for "#", so a "#" in a value does not
        // trigger expansion. A setting with no "=" at all counts whole as the ID.
        const auto id = setting.upToFirstOccurrenceOf("=", false, false);
        if (!id.contains("#"))
        {
            // A setting with no "#" passes through unchanged, including one with no "=";
            // applySetting later rejects that one with "expected ID=VALUE".
            settings.add(setting);
            continue;
        }
        // Kept with its leading "=" so it can be appended straight after base and band: for
        // "grainMix#12=0.5" this is "=0.5".
        const auto value = setting.fromFirstOccurrenceOf("=", true, false);
        const auto base = id.upToFirstOccurrenceOf("#", false, false);
        // Every character after "#" is taken as a band without checking; an ID the processor does
        // not have then fails in applySetting as no such parameter.
        auto bands = id.fromFirstOccurrenceOf("#", false, false);
        // "#" alone means all four bands, in the order 0 to 3.
        if (bands.isEmpty())
            bands = "0123";
        // One setting per listed band, in the order the digits are written: "grainMix#12=0.5"
        // gives "grainMix1=0.5" and then "grainMix2=0.5".
        for (const auto band : bands)
            settings.add(base + juce::String::charToString(band) + value);
    }
    return settings;
}
} // namespace mw::presets

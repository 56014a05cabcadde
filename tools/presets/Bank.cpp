#include "Bank.h"

namespace mw::presets
{
// Every preset starts from the defaults: four plain band-pass bands (Low 200 Hz, LowMid 1 kHz,
// HiMid 5 kHz, High 12 kHz), no grains in the output (grain mix 0), no gate, no LFO, no bleed.
// mottlewisp-make-presets --report measures what each of these does to the demo and to other
// material; the numbers there are why the values are what they are.
const std::vector<PresetDesign>& presetDesigns()
{
    static const std::vector<PresetDesign> designs{
        {"Drum Chop Highs",
         "Drums with the hats and cymbals chopped by a 16th-note gate; kick and body stay whole.",
         {"gateOn2=on", "gateDiv2=1/16", "gateDepth2=0.9", "gateAttack2=0.02", "gateRelease2=0.08",
          "gateOn3=on", "gateDiv3=1/16", "gateDepth3=1", "gateAttack3=0.02", "gateRelease3=0.05",
          "bandGain2=2", "bandGain3=3"}},
        {"Octave Shimmer",
         "Octave-up grains over the upper bands: a bright shimmer above the original.",
         {"grainPitch1=12",    "grainMix1=0.35",    "grainSize1=160",        "grainDensity1=20",
          "grainScatter1=0.3", "bandCenter2=3000",  "grainPitch2=12",        "grainMix2=0.55",
          "grainSize2=180",    "grainDensity2=24",  "grainScatter2=0.35",    "grainPitchSpread2=0.1",
          "bandCenter3=8000",  "grainPitch3=12",    "grainMix3=0.6",         "grainSize3=140",
          "grainDensity3=30",  "grainScatter3=0.4", "grainPitchSpread3=0.1", "bandGain3=3"}},
        {"Endless Pad",
         "Long, dense grains smear any input into a sustained pad; press Freeze on a band to hold it.",
         {"bandWidth#=80", "grainSize#=1200", "grainDensity#=24", "grainScatter#=0.6",
          "grainPitchSpread#=0.2", "grainMix#=1", "grainRevProb#=25", "grainMix0=0.7"}},
        {"Reverse Bloom",
         "Backwards grains that swell into each hit behind the dry sound; the low band stays dry.",
         {"grainRevProb1=100", "grainRevProb2=100", "grainRevProb3=100", "grainSize1=350", "grainSize2=350",
          "grainSize3=350", "grainDensity1=10", "grainDensity2=10", "grainDensity3=10", "grainMix1=0.6",
          "grainMix2=0.6", "grainMix3=0.6", "grainScatter1=0.2", "grainScatter2=0.2", "grainScatter3=0.2"}},
        {"Gritty Low Drive",
         "Saturated grains on the low and low-mid bands: grit and harmonics under a clean top.",
         {"bandCenter0=150", "bandWidth0=70", "grainDrive0=0.55", "grainMix0=0.85", "grainSize0=60",
          "grainDensity0=40", "bandGain0=-4", "grainDrive1=0.25", "grainMix1=0.5", "grainSize1=40",
          "grainDensity1=50"}},
        {"Wide Scatter Cloud",
         "A wide stereo cloud of scattered, slightly detuned grains from every band.",
         {"bandWidth#=70", "grainScatter#=1", "grainPitchSpread#=0.7", "grainSize#=150", "grainDensity#=40",
          "grainMix#=0.85", "grainRevProb#=20", "grainMix0=0.5"}},
        {"Slow Evolving Texture",
         "LFOs drift each band's centre and grain density over many seconds: a texture that keeps moving.",
         {"lfoOn#=on", "lfoRate0=0.05", "lfoRate1=0.07", "lfoRate2=0.09", "lfoRate3=0.11", "lfoD_ctr#=0.5",
          "lfoP_ctr1=0.25", "lfoP_ctr2=0.5", "lfoP_ctr3=0.75", "lfoD_den#=0.8", "lfoM_den#=0.6",
          "lfoP_den#=0.25", "grainMix#=0.8", "grainSize#=250", "grainDensity#=15", "grainScatter#=0.5"}},
        {"Subtle Thickener",
         "A light, slightly detuned grain double under the dry sound, which stays in front.",
         {"grainMix#=0.3", "grainPitchSpread#=0.1", "grainSize#=70", "grainDensity#=30",
          "grainScatter#=0.2"}},
        {"Bleed Feedback Texture",
         "Each band's grains feed the next band: a self-feeding, ringing texture that outlives the input.",
         {"feedbackAmt#=0.6", "grainMix#=0.8", "grainSize#=200", "grainDensity#=12", "grainScatter#=0.5",
          "grainRevProb#=30", "masterOut=-6"}},
        {"Tape Stop Reverse",
         "Reversed grains whose pitch slides down an octave every bar, like a tape slowing to a halt.",
         {"grainRevProb#=100", "grainPitch#=-6", "lfoOn#=on", "lfoSync#=on", "lfoDiv#=1/1", "lfoShape#=Saw-",
          "lfoD_pit#=0.5", "grainMix#=0.9", "grainSize#=250", "grainDensity#=16"}},
        {"Sub Octave Rumble",
         "Grains an octave down from the low and low-mid bands: weight and rumble under thin sources.",
         {"bandCenter0=160", "grainPitch0=-12", "grainMix0=0.6", "grainSize0=120", "grainDensity0=25",
          "bandGain0=3", "bandCenter1=400", "grainPitch1=-12", "grainMix1=0.5", "grainSize1=100",
          "grainDensity1=30"}},
        {"Pitch Spread Choir",
         "Many grains detuned a little around the original: a soft, choir-like chorus on tonal parts.",
         {"grainPitchSpread1=0.4", "grainPitchSpread2=0.4", "grainPitchSpread3=0.4", "grainMix1=0.75",
          "grainMix2=0.75", "grainMix3=0.75", "grainDensity1=45", "grainDensity2=45", "grainDensity3=45",
          "grainSize1=220", "grainSize2=220", "grainSize3=220", "grainScatter1=0.3", "grainScatter2=0.3",
          "grainScatter3=0.3"}},
        {"Lo-Fi Radio",
         "The sound squeezed into a narrow midrange with mild grit: an old radio or a phone line.",
         {"bandEnabled0=off", "bandEnabled3=off", "bandCenter1=700", "bandWidth1=40", "bandCenter2=2200",
          "bandWidth2=40", "grainDrive1=0.2", "grainMix1=0.5", "grainSize1=25", "grainDensity1=80",
          "grainDrive2=0.2", "grainMix2=0.5", "grainSize2=25", "grainDensity2=80", "bandGain1=6",
          "bandGain2=4"}},
        {"Filter Sweep Gate",
         "The middle bands swept by a bar-long LFO and pulsed by an 8th-note gate: a moving filter.",
         {"lfoOn1=on",     "lfoSync1=on", "lfoDiv1=1/1",   "lfoShape1=Tri",   "lfoD_ctr1=0.7",
          "bandWidth1=25", "gateOn1=on",  "gateDiv1=1/8",  "gateDepth1=0.85", "lfoOn2=on",
          "lfoSync2=on",   "lfoDiv2=1/1", "lfoShape2=Tri", "lfoD_ctr2=0.7",   "lfoP_ctr2=0.5",
          "bandWidth2=25", "gateOn2=on",  "gateDiv2=1/8",  "gateDepth2=0.85", "gatePhase2=0.5"}},
        {"Glitch Scatter Drums",
         "Beat-synced 16th grains, scattered, reversed and re-pitched at random: glitchy drum edits.",
         {"grainSync#=on", "grainDiv#=1/16", "grainScatter#=1", "grainRevProb#=40", "grainMix#=0.75",
          "grainDensity#=8", "lfoOn#=on", "lfoSync#=on", "lfoDiv#=1/16", "lfoShape#=Rand", "lfoD_pit#=0.25",
          "grainMix0=0.5"}},
        {"Triplet Band Pulse",
         "Each band gated on 8th-note triplets, one after another: a pulse that rolls across the spectrum.",
         {"gateOn#=on", "gateDiv#=1/8T", "gateDepth#=0.9", "gateAttack#=0.05", "gateRelease#=0.1",
          "gatePhase1=0.25", "gatePhase2=0.5", "gatePhase3=0.75"}},
        {"Dark Reverse Swell",
         "Long reversed grains from the lower bands with the top turned down: dark swells.",
         {"bandEnabled3=off", "bandGain2=-12", "grainRevProb0=100", "grainRevProb1=100", "grainSize0=700",
          "grainSize1=700", "grainMix0=0.85", "grainMix1=0.85", "grainDensity0=6", "grainDensity1=6",
          "grainScatter0=0.3", "grainScatter1=0.3"}},
        {"Stepped Pitch Sequence",
         "Grains jump between the root, the fifth and the octave in 8th-note steps: an arpeggio from a held "
         "sound.",
         {"lfoOn1=on", "lfoSync1=on", "lfoDiv1=1/8", "lfoShape1=Step", "grainPitch1=6", "lfoD_pit1=0.5",
          "grainMix1=1", "grainSize1=60", "grainDensity1=40", "lfoOn2=on", "lfoSync2=on", "lfoDiv2=1/8",
          "lfoShape2=Step", "grainPitch2=3.5", "lfoD_pit2=0.29", "lfoM_pit2=0.5", "grainMix2=1",
          "grainSize2=60", "grainDensity2=40"}},
        {"Sidechain Pump",
         "The low and low-mid bands duck on every beat and swell back: a pumping feel without a sidechain.",
         {"gateOn0=on", "gateDiv0=1/4", "gateDepth0=0.7", "gateAttack0=0.35", "gateRelease0=0.02",
          "gatePhase0=0.45", "gateOn1=on", "gateDiv1=1/4", "gateDepth1=0.6", "gateAttack1=0.35",
          "gateRelease1=0.02", "gatePhase1=0.45"}},
    };
    return designs;
}

juce::StringArray expandSettings(const PresetDesign& design)
{
    juce::StringArray settings;
    for (const juce::String setting : design.settings)
    {
        const auto id = setting.upToFirstOccurrenceOf("=", false, false);
        if (!id.contains("#"))
        {
            settings.add(setting);
            continue;
        }
        const auto value = setting.fromFirstOccurrenceOf("=", true, false);
        for (int band = 0; band < 4; ++band)
            settings.add(id.replace("#", juce::String(band)) + value);
    }
    return settings;
}
} // namespace mw::presets

/*
 * Finds each parameter's mirror slot once, at construction, so that the engine's reads become
 * plain atomic loads. The constructor walks the band and global tables from Parameters.cpp. It
 * stores slot pointers in mirrored and globalsMirrored, builds each band's list of places grouped
 * as floats, then switches, then choices, and fetches four typed global parameters. readBand
 * copies each group by byte offset into a fresh BandSettings, decoding switches and choices from
 * their float slots; the other readers load one slot each. The parameters, and the mirror whose
 * slots they write, must outlive this object, since only pointers into them are kept.
 */
#include "core/ParameterHandles.h"

#include <algorithm>
#include <cstring>

namespace mw
{
namespace
{
// Only the jassert in mirrorOf calls this, and release builds compile that jassert away, hence the
// attribute.
[[maybe_unused]] bool hasType(const juce::AudioProcessorParameter* parameter, ParamType type)
{
    switch (type)
    {
        case ParamType::Float: return dynamic_cast<const juce::AudioParameterFloat*>(parameter) != nullptr;
        case ParamType::Bool: return dynamic_cast<const juce::AudioParameterBool*>(parameter) != nullptr;
        case ParamType::Choice: return dynamic_cast<const juce::AudioParameterChoice*>(parameter) != nullptr;
    }
    // Reached for any type value that the switch does not name.
    return false;
}

const std::atomic<float>* mirrorOf(const juce::AudioProcessorParameter* parameter, ParamType type)
{
    // The layout makes every parameter a mirrored one of its row's type; anything else is a
    // mistake made here, which the cast reports at construction rather than on the audio thread.
    jassert(parameter != nullptr && hasType(parameter, type));
    // type is only read by the jassert, which release builds drop.
    juce::ignoreUnused(type);
    // Mirrored derives from both the JUCE parameter class and MirroredValue, so this is a sideways
    // cast resolved through the whole object. The reference form throws std::bad_cast instead of
    // returning null.
    return &dynamic_cast<const MirroredValue&>(*parameter).mirroredValue();
}
} // namespace

ParameterHandles::ParameterHandles(juce::AudioProcessorValueTreeState& parameters)
{
    // The slot pointers must be filled first, because the place lists below copy them from
    // mirrored.
    const auto& bands = bandParameterTable();
    for (int b = 0; b < kNumBands; ++b)
        for (int i = 0; i < kNumBandParams; ++i)
            mirrored[(size_t) b][(size_t) i] =
                mirrorOf(parameters.getParameter(bandParamId(i, b)), bands[(size_t) i].type);

    // Each row's member as a byte offset into the settings, grouped by how its value is decoded.
    BandSettings probe;
    // BandSettings has one layout, so an offset measured on probe is valid for any BandSettings,
    // such as the s that readBand writes into.
    const auto offsetOf = [&probe](const void* member) {
        return (std::size_t)(static_cast<const char*>(member) - reinterpret_cast<const char*>(&probe));
    };
    for (size_t b = 0; b < (size_t) kNumBands; ++b)
    {
        auto& places = bandPlaces[b];
        int n = 0;
        // A row whose number pointer is set goes here whatever else it sets. A per-target row's
        // offset points at the one float for its target inside the PerTarget member. A row with no
        // pointer set gets no place, and readBand leaves its member at BandSettings' default.
        for (size_t i = 0; i < (size_t) kNumBandParams; ++i)
        {
            const auto& field = bands[i].engine;
            if (field.number != nullptr)
                places.places[(size_t) n++] = {mirrored[b][i], offsetOf(&(probe.*field.number))};
            else if (field.toggle == nullptr && field.choice == nullptr && field.perTarget != nullptr)
                places.places[(size_t) n++] = {mirrored[b][i],
                                               offsetOf(&(probe.*field.perTarget)[field.target])};
        }
        // The groups sit back to back in places. For example, 20 floats and 7 switches give floats
        // = 20, toggles fill indices 20 to 26, and choices start at 27.
        places.floats = n;
        for (size_t i = 0; i < (size_t) kNumBandParams; ++i)
            if (const auto& field = bands[i].engine; field.number == nullptr && field.toggle != nullptr)
                places.places[(size_t) n++] = {mirrored[b][i], offsetOf(&(probe.*field.toggle))};
        // n now counts floats plus switches; with the numbers above, 27 - 20 = 7.
        places.toggles = n - places.floats;
        for (size_t i = 0; i < (size_t) kNumBandParams; ++i)
            if (const auto& field = bands[i].engine;
                field.number == nullptr && field.toggle == nullptr && field.choice != nullptr)
                places.places[(size_t) n++] = {mirrored[b][i], offsetOf(&(probe.*field.choice))};
        places.choices = n - places.floats - places.toggles;
    }

    // The engine field is copied per global so that readGlobals needs no table lookup on the audio
    // thread.
    const auto& globals = globalParameterTable();
    for (size_t g = 0; g < (size_t) kNumGlobalParams; ++g)
    {
        globalFields[g] = globals[g].engine;
        globalsMirrored[g] = mirrorOf(parameters.getParameter(globals[g].id), globals[g].type);
    }

    // Looks up by table position, so these four pointers follow whatever ID the global table gives
    // each position.
    const auto global = [&](int position) { return parameters.getParameter(globals[(size_t) position].id); };
    dryIn = dynamic_cast<juce::AudioParameterFloat*>(global(GlobalParam::dryIn));
    masterMix = dynamic_cast<juce::AudioParameterFloat*>(global(GlobalParam::masterMix));
    masterOut = dynamic_cast<juce::AudioParameterFloat*>(global(GlobalParam::masterOut));
    limiterOn = dynamic_cast<juce::AudioParameterBool*>(global(GlobalParam::limiterOn));
    // dynamic_cast yields null when the parameter has another type, which this assert catches.
    jassert(dryIn != nullptr && masterMix != nullptr && masterOut != nullptr && limiterOn != nullptr);
}

// band must lie in 0 to kNumBands - 1; nothing here checks it.
BandSettings ParameterHandles::readBand(int band) const
{
    // Every band parameter into the settings member its row names.
    BandSettings s;
    auto* bytes = reinterpret_cast<char*>(&s);
    const auto& places = bandPlaces[(size_t) band];
    // place is never reset between the three loops, so each loop starts where the previous one
    // stopped.
    const SlotPlace* place = places.places.data();
    for (const SlotPlace* end = place + places.floats; place != end; ++place)
    {
        const float value = place->slot->load();
        // memcpy stores the value at its offset with the right size for its type (float, bool or
        // int), without casting the byte pointer to a member type.
        std::memcpy(bytes + place->offset, &value, sizeof value);
    }
    for (const SlotPlace* end = place + places.toggles; place != end; ++place)
    {
        const bool value = switchInSlot(*place->slot);
        std::memcpy(bytes + place->offset, &value, sizeof value);
    }
    for (const SlotPlace* end = place + places.choices; place != end; ++place)
    {
        const int value = choiceInSlot(*place->slot);
        std::memcpy(bytes + place->offset, &value, sizeof value);
    }
    // The limiter switch is a global parameter, but it is copied into every band's settings.
    s.limiterOn = switchInSlot(*globalsMirrored[GlobalParam::limiterOn]);
    return s;
}

GlobalSettings ParameterHandles::readGlobals() const
{
    GlobalSettings s;
    for (size_t g = 0; g < (size_t) kNumGlobalParams; ++g)
    {
        const auto& field = globalFields[g];
        // Only number and switch rows are decoded; a global with neither pointer set leaves its
        // GlobalSettings member at its default.
        if (field.number != nullptr)
            s.*field.number = globalsMirrored[g]->load();
        else if (field.toggle != nullptr)
            s.*field.toggle = switchInSlot(*globalsMirrored[g]);
    }
    return s;
}

bool ParameterHandles::readLfoOn(int band) const
{
    return switchInSlot(*mirrored[(size_t) band][BandParam::lfoOn]);
}

void ParameterHandles::readLfoOnPerSample(int band, bool* switches, int numSamples) const
{
    // One read for the stretch: a host's change lands between two reads whichever sample they
    // are made at, and the stretch is worked in a few microseconds.
    std::fill_n(switches, std::max(numSamples, 0), switchInSlot(*mirrored[(size_t) band][BandParam::lfoOn]));
}

float ParameterHandles::readBleedAmount(int band) const
{
    // The bleed amount is the feedbackAmt row, which ranges from 0 to 0.9.
    return mirrored[(size_t) band][BandParam::feedbackAmt]->load();
}

float ParameterHandles::readCenter(int band) const
{
    return mirrored[(size_t) band][BandParam::bandCenter]->load();
}

float ParameterHandles::readWidth(int band) const
{
    return mirrored[(size_t) band][BandParam::bandWidth]->load();
}

bool ParameterHandles::readEnabled(int band) const
{
    return switchInSlot(*mirrored[(size_t) band][BandParam::bandEnabled]);
}

float ParameterHandles::readDryInDb() const
{
    // In decibels, from -48 to 12, as the global table gives it.
    return globalsMirrored[GlobalParam::dryIn]->load();
}

float ParameterHandles::readMasterMix() const
{
    return globalsMirrored[GlobalParam::masterMix]->load();
}

float ParameterHandles::readMasterOutDb() const
{
    return globalsMirrored[GlobalParam::masterOut]->load();
}
} // namespace mw

#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace mw
{
// Plain values the engine reads from the outside world. The engine knows nothing of
// parameter objects or of the processor: the processor (or a test) implements
// EngineParameterSource, and the engine asks it for values at the moments the
// signal flow defines (a band's values when that band's turn comes, and so on).
inline constexpr int kEngineBands = 4;
// Where each band's filter is centred until told otherwise, Low to High, in Hz.
inline constexpr std::array<float, kEngineBands> kDefaultBandCentresHz{200.0f, 1000.0f, 5000.0f, 12000.0f};
// The stretch of samples the engine's stages work on at once. Longer host blocks are taken in
// pieces of this length; every stage runs sample by sample in effect, so the pieces give the
// same output as one long pass.
inline constexpr int kEngineChunk = 512;

// LFO modulation targets, in the order of their depth and phase parameters. Each has one row in
// kModulationTargets (ModulationTargets.h), which says what it moves and how.
enum class LfoTarget : int
{
    ctr = 0,
    wid,
    mix,
    pit,
    sct,
    gph,
    siz,
    den,
    rev,
    drv,
    count // not a target: how many there are
};
inline constexpr int kEngineLfoTargets = static_cast<int>(LfoTarget::count);

constexpr int toIndex(LfoTarget target) noexcept
{
    return static_cast<int>(target);
}

// One value per LFO target, indexed by target or by position.
template <typename T>
struct PerTarget : std::array<T, kEngineLfoTargets>
{
    using std::array<T, kEngineLfoTargets>::operator[];
    constexpr T& operator[](LfoTarget t) noexcept { return (*this)[(std::size_t) toIndex(t)]; }
    constexpr const T& operator[](LfoTarget t) const noexcept { return (*this)[(std::size_t) toIndex(t)]; }

    // Every target at one value.
    static constexpr PerTarget filledWith(T value) noexcept
    {
        PerTarget values{};
        for (auto& v : values)
            v = value;
        return values;
    }
};

// One tick of a grain engine's spawn clock, for tests and diagnostics: when it fired, the new
// interval jitter, and the grain it started (slot -1 when every voice was busy).
struct GrainClockTick
{
    std::int64_t sample = 0; // counted from the engine's last prepare
    float intervalFactor = 0.0f;
    int slot = -1;
    float length = 0.0f;
    float rate = 0.0f;
    float amplitude = 0.0f; // its sign is the polarity
    float startPosition = 0.0f;
    bool reversed = false;

    bool operator==(const GrainClockTick& o) const noexcept
    {
        return sample == o.sample && intervalFactor == o.intervalFactor && slot == o.slot &&
               length == o.length && rate == o.rate && amplitude == o.amplitude &&
               startPosition == o.startPosition && reversed == o.reversed;
    }
};

struct BandSettings
{
    bool enabled = true;
    float center = 1000.0f; // Hz
    float width = 50.0f;    // percent
    float gainDb = 0.0f;
    float grainSizeMs = 80.0f;
    float density = 12.5f; // grains per second
    float scatter = 0.0f;
    float pitch = 0.0f;       // semitones
    float pitchSpread = 0.0f; // semitones
    float drive = 0.0f;
    float mix = 0.0f;
    float reverseProbability = 0.0f; // percent
    bool freeze = false;
    bool grainSync = false;
    int grainDiv = 2;
    bool gateOn = false;
    float gateDepth = 1.0f;
    float gateAttack = 0.05f;
    float gateRelease = 0.05f;
    float gatePhase = 0.0f;
    int gateDiv = 2;
    float bleed = 0.0f; // what this band sends into the next one
    bool lfoOn = false;
    float lfoRate = 0.5f; // Hz
    int lfoShape = 0;
    bool lfoSync = false;
    int lfoDiv = 4;
    PerTarget<float> lfoDepth{};
    PerTarget<float> lfoPhase{};
    // Every target at the band's LFO rate.
    PerTarget<float> lfoMult = PerTarget<float>::filledWith(1.0f);
    bool limiterOn = true; // the global switch, read together with the band's values
};

// Where the engine publishes each band's effective centre and width for the editor.
struct BandDisplayValues
{
    std::array<std::atomic<float>, kEngineBands>& centerHz;
    std::array<std::atomic<float>, kEngineBands>& widthPercent;
};

class EngineParameterSource
{
public:
    virtual ~EngineParameterSource() = default;

    // All of one band's values, read once when that band's turn comes in a block.
    virtual BandSettings readBand(int band) const = 0;
    // Read every sample: the target of the band's LFO on/off fade.
    virtual bool readLfoOn(int band) const = 0;
    // The same, for each of numSamples samples at once: one call instead of one per sample.
    virtual void readLfoOnPerSample(int band, bool* switches, int numSamples) const
    {
        for (int i = 0; i < numSamples; ++i)
            switches[i] = readLfoOn(band);
    }
    // The Bleed amount band `band` sends, read when the receiving band's turn comes.
    virtual float readBleedAmount(int band) const = 0;
    // Raw centre and width, published for disabled bands and empty blocks.
    virtual float readCenter(int band) const = 0;
    virtual float readWidth(int band) const = 0;
    virtual bool readEnabled(int band) const = 0;
    virtual float readMasterMix() const = 0;
    virtual float readMasterOutDb() const = 0;
};

// A fixed set of values, for tests and offline tools.
class FixedParameterSource : public EngineParameterSource
{
public:
    FixedParameterSource()
    {
        for (size_t b = 0; b < bands.size(); ++b)
            bands[b].center = kDefaultBandCentresHz[b];
    }

    BandSettings readBand(int band) const override
    {
        auto s = bands[(size_t) band];
        s.limiterOn = limiterOn;
        return s;
    }
    bool readLfoOn(int band) const override { return bands[(size_t) band].lfoOn; }
    float readBleedAmount(int band) const override { return bands[(size_t) band].bleed; }
    float readCenter(int band) const override { return bands[(size_t) band].center; }
    float readWidth(int band) const override { return bands[(size_t) band].width; }
    bool readEnabled(int band) const override { return bands[(size_t) band].enabled; }
    float readMasterMix() const override { return masterMix; }
    float readMasterOutDb() const override { return masterOutDb; }

    std::array<BandSettings, kEngineBands> bands;
    float masterMix = 1.0f;
    float masterOutDb = 0.0f;
    bool limiterOn = true;
};
} // namespace mw

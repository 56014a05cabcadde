#pragma once

#include "engine/EngineMath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace mw
{
// Every parameter's current value side by side, one slot each. Each parameter object is a heap
// object of its own, so reading all of them costs a cache line apiece; in a session of many
// instances those lines are gone from the caches by the next block. The slots are written by
// the parameters themselves (the Mirrored types below), inside every setValue, so they hold
// what the objects hold whichever path changed them: the host, the editor, a restored state, a
// preset, MIDI learn.
class ParameterMirror
{
public:
    // Enough for the plug-in's 232 parameters.
    static constexpr int kSlots = 256;

    std::atomic<float>& slot(int index) noexcept { return values[(size_t) index]; }

private:
    alignas(64) std::array<std::atomic<float>, kSlots> values{};
};

// What a mirrored parameter tells the engine's handles: where its value is kept. The slot holds
// the float value for a float parameter, 1 or 0 for a switch, the index for a choice.
class MirroredValue
{
public:
    explicit MirroredValue(std::atomic<float>& slotToKeep) noexcept : slot(slotToKeep) {}
    virtual ~MirroredValue() = default;

    const std::atomic<float>& mirroredValue() const noexcept { return slot; }

protected:
    // Stores value() into the slot until the parameter still holds what was stored: two threads
    // setting one parameter at once must not leave the slot with the older value.
    template <typename Read>
    void publish(Read value) noexcept
    {
        for (;;)
        {
            const float v = value();
            slot.store(v);
            if (bitsOf(value()) == bitsOf(v))
                return;
        }
    }

private:
    std::atomic<float>& slot;
};

// What a parameter keeps in its slot, and how a reader takes a switch or a choice back out of
// it: as the parameter's own get and getIndex give them.
inline float slotValue(const juce::AudioParameterFloat& p) noexcept
{
    return p.get();
}
inline float slotValue(const juce::AudioParameterBool& p) noexcept
{
    return p.get() ? 1.0f : 0.0f;
}
inline float slotValue(const juce::AudioParameterChoice& p) noexcept
{
    return (float) p.getIndex();
}
inline bool switchInSlot(const std::atomic<float>& slot) noexcept
{
    return slot.load() >= 0.5f;
}
inline int choiceInSlot(const std::atomic<float>& slot) noexcept
{
    return juce::roundToInt(slot.load());
}

// A parameter of type Base (whose valueChanged takes a Changed) that keeps its value in a slot:
// from its construction, and inside every setValue.
template <typename Base, typename Changed>
class Mirrored final : public Base, public MirroredValue
{
public:
    template <typename... Args>
    explicit Mirrored(std::atomic<float>& slotToKeep, Args&&... args)
        : Base(std::forward<Args>(args)...),
          MirroredValue(slotToKeep)
    {
        publishValue();
    }

private:
    void valueChanged(Changed) override { publishValue(); }
    void publishValue() noexcept
    {
        publish([this] { return slotValue(static_cast<const Base&>(*this)); });
    }
};

using MirroredFloat = Mirrored<juce::AudioParameterFloat, float>;
using MirroredBool = Mirrored<juce::AudioParameterBool, bool>;
using MirroredChoice = Mirrored<juce::AudioParameterChoice, int>;
} // namespace mw

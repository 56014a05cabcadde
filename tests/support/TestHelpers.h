#pragma once

#include "support/Display.h"
#include "support/MessageLoop.h"
#include "support/TestHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mw::testing
{
// Sets an environment variable for the lifetime of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();

private:
    std::string name;
    std::optional<std::string> previous;
};

// A play head that reports whatever tempo the test sets (or no tempo, or no position).
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool hasPosition = true;
    std::optional<double> bpm;
};

// Deterministic white noise in [-amplitude, amplitude].
void fillNoise(juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude = 0.5f);
void fillSine(juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, double startSample = 0.0,
              float amplitude = 0.5f);

// Forgets the remembered editor settings, as on the plug-in's first run for this user; as the
// first member of a fixture, before any processor reads them. (Every test starts without them:
// this is for a test that makes several first runs.)
struct ForgetUiSettings
{
    ForgetUiSettings();
};

// The parameter with an ID; null when there is none, or (the second) an exception.
juce::RangedAudioParameter* findParameter(juce::AudioProcessor& processor, const juce::String& id);
juce::RangedAudioParameter& parameter(juce::AudioProcessor& processor, const juce::String& id);
// Sets a parameter by ID to a value in its own units, notifying the host.
void setParameter(juce::AudioProcessor& processor, const juce::String& id, float value);
// A parameter's value in its own units.
float valueOf(juce::AudioProcessor& processor, const juce::String& id);

bool allFinite(const juce::AudioBuffer<float>& buffer);

// Files written by this process may not grow beyond a size while the object lives (a full
// disk, as far as the writer can tell). The signal such a write raises is ignored.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(juce::int64 bytes);
    ~ScopedFileSizeLimit();

    // Whether the limit was set: a test that relies on it asserts this first.
    bool ok() const { return limited; }

private:
    juce::int64 previousLimit;
    void (*previousHandler)(int);
    bool limited;
};

// Runs work on a thread of its own and waits for it. Work still running after the time limit is
// stuck for good (a loop that never ends): the test fails and, since such a thread cannot be
// joined, the test process ends with it.
void finishWithin(int seconds, const char* what, std::function<void()> work);

// A mouse event at a point of a component (in its own coordinates) with the given buttons and
// keys held, as the mouse would deliver it.
juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                              juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier);
// A left-button press at the centre of a component.
juce::MouseEvent mouseDownOn(juce::Component& component);

// The text box of a slider (the label that shows its value and takes typed text), or of a combo
// box; null when it has none.
juce::Label* textBoxOf(juce::Component& control);

// Whether two colours differ by at most the tolerance in each of red, green and blue (alpha is
// not compared: snapshots are opaque).
bool near(juce::Colour a, juce::Colour b, int tolerance = 3);
// How many pixels of the area are near the colour.
int countNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 3);

// A state blob's tree when the blob is whole, otherwise null: whole means it reads back as XML
// with a Parameters root whose children each carry an ID and a finite value. With exactCount
// there is one child per parameter; otherwise at least that many (other children may join them).
// The tree is returned so that a caller can check more of it without reading the blob again.
std::unique_ptr<juce::XmlElement> wholeBlob(const juce::MemoryBlock& blob, bool exactCount);
} // namespace mw::testing

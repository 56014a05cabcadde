#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace mw
{
// The header bar with a triangle that opens and closes a section, or only the triangle in its
// compact form. It never changes its own state: the owner's callback flips the section, then
// writes `expanded` and repaints.
class CollapseControl : public juce::Component
{
public:
    std::function<void()> onClick;
    bool expanded = true;
    bool showBar = true;
    juce::String text;

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
};

// The preview of a band's LFO waveform, following the band's "lfoShape" parameter however it
// changes (editor, host automation or MIDI). A change from another thread shows at the owner's
// next refreshIfChanged on the message thread.
class LFOShapeDisplay : public juce::Component
{
public:
    LFOShapeDisplay(juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                    juce::Colour colour);

    void paint(juce::Graphics&) override;

    // The parameter's current shape, whichever thread set it.
    int getShape() const noexcept;

    // Message thread: repaints if the shape changed since the last call.
    void refreshIfChanged();

    // The preview value of a shape at p in [0, 1].
    static float shapeValue(int shape, float p) noexcept;

private:
    // Read on the message thread; nothing runs on the thread that sets the parameter.
    const std::atomic<float>* const shapeParameter;
    const juce::Colour colour;
    int shownShape = 0;

    JUCE_DECLARE_NON_COPYABLE(LFOShapeDisplay)
};

// The curved arrow of the undo (direction 0, counter-clockwise) and redo (clockwise) buttons.
class MwArrowButton : public juce::Button
{
public:
    explicit MwArrowButton(int direction);

    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

private:
    const int direction;
};
} // namespace mw

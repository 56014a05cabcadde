#pragma once

#include "editor/widgets/BandStripLayout.h"
#include "editor/widgets/KnobRightClickListener.h"
#include "editor/widgets/StripBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace mw
{
class MidiLearnManager;

// The column of one band's controls: the band block (name, power, band and grain knobs,
// freeze, sync and division), the gate block and the LFO block with its modulation target
// matrix. Every control is bound to a parameter of the band. The strip paints itself in the
// band's accent, dims while the band is off, tints while its grains are frozen, and shows
// which knobs are bound to MIDI controllers or waiting for one.
class BandStrip : public juce::Component
{
public:
    // Without a MIDI learn manager the knobs take no part in MIDI learn. The user's edits go into
    // undoSteps.
    BandStrip(int bandIndex, MidiLearnManager* midiLearn, juce::AudioProcessorValueTreeState& parameters,
              UndoSteps& undoSteps);
    ~BandStrip() override;

    static int getRequiredHeight(bool bandsExpanded, bool gateExpanded, bool lfoExpanded) noexcept;

    // Show or hide a block's controls; the owner lays the strip out again afterwards.
    void setBandsExpanded(bool);
    void setGateExpanded(bool);
    void setLfoExpanded(bool);

    // Message thread, from the editor's timer: shows the knobs' controllers and the knob that
    // waits for one. Only knobs whose picture changes are repainted (a waiting knob pulses).
    void refreshMidiIndicators();

    // Message thread, from the editor's timer: shows what changed on other threads (the host
    // automating on its audio thread): control values, freeze and power, the LFO shape.
    void refreshParameterViews();

    void paint(juce::Graphics&) override;
    void resized() override;

    // The parameters' current values, whichever thread set them.
    bool isFrozen() const noexcept;
    bool isBandEnabled() const noexcept;

    // The control in a slot, and its caption for knobs; null if there is none.
    juce::Component* getControl(layout::StripSlot) const;
    juce::Label* getCaption(layout::StripSlot) const;
    strip::TargetMatrix& getTargetMatrix() noexcept { return matrix; }
    LFOShapeDisplay* getShapePreview() const noexcept { return lfoBlock.getPreview(); }

    // The knobs MIDI controllers can drive, in creation order, and their menus.
    const std::vector<strip::LearnableControl>& getLearnableControls() const noexcept { return learnables; }
    KnobRightClickListener* getMenuListener(const juce::String& parameterId) const;

    // Every control of the strip that has a hover help text, with its text.
    std::vector<std::pair<juce::Component*, juce::String>> getHelpTexts() const;

    juce::Rectangle<int> getGatePanel() const noexcept { return gatePanel; }
    juce::Rectangle<int> getLfoPanel() const noexcept { return lfoPanel; }

private:
    const juce::Colour accent;
    MidiLearnManager* const midiLearn;
    // Read on the message thread; whoever sets them, nothing runs on their thread for the strip.
    const std::atomic<float>* const frozenValue;
    const std::atomic<float>* const enabledValue;
    bool shownFrozen = false, shownEnabled = true;
    // What the MIDI indicators show: the manager's revision they were read at, and the knob
    // waiting for a controller, if it is one of this strip's.
    bool midiShown = false;
    juce::uint32 shownMidiRevision = 0;
    juce::Slider* waitingKnob = nullptr;

    layout::StripBlocks expanded;
    juce::Rectangle<int> gatePanel, lfoPanel;

    strip::StripBlock bandBlock, gateBlock, lfoBlock;
    strip::TargetMatrix matrix;

    std::vector<strip::LearnableControl> learnables;
    std::vector<std::unique_ptr<KnobRightClickListener>> menuListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BandStrip)
};
} // namespace mw

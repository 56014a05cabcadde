/*
 * Builds one band's column from four blocks that share a strip context, gathers their
 * MIDI-learnable knobs and, when a learn manager exists, hangs one right-click menu listener on
 * each knob in the same order. The editor's timer drives refreshParameterViews and
 * refreshMidiIndicators, which compare what was last shown (freeze, power, the manager's revision)
 * with current values and repaint only on a difference. resized asks the layout arithmetic for
 * every block's bounds and keeps the gate and LFO panel rectangles that paint draws behind those
 * blocks.
 */
#include "editor/widgets/BandStrip.h"

#include "core/Parameters.h"
#include "editor/widgets/MottlewispLookAndFeel.h"
#include "editor/widgets/Theme.h"
#include "midi/MidiLearnManager.h"

namespace mw
{
namespace
{
// Every block gets the same strip, tree, undo steps, band index and the band's accent colour.
strip::StripContext contextFor(juce::Component& strip, juce::AudioProcessorValueTreeState& parameters,
                               UndoSteps& undoSteps, int band)
{
    return {strip, parameters, undoSteps, band, theme::bandAccent(band)};
}
} // namespace

BandStrip::BandStrip(int bandIndex, MidiLearnManager* manager, juce::AudioProcessorValueTreeState& tree,
                     UndoSteps& undoSteps)
    : accent(theme::bandAccent(bandIndex)),
      midiLearn(manager),
      frozenValue(tree.getRawParameterValue(bandParamId(BandParam::grainFreeze, bandIndex))),
      enabledValue(tree.getRawParameterValue(bandParamId(BandParam::bandEnabled, bandIndex))),
      bandBlock(contextFor(*this, tree, undoSteps, bandIndex), strip::Block::band),
      gateBlock(contextFor(*this, tree, undoSteps, bandIndex), strip::Block::gate),
      lfoBlock(contextFor(*this, tree, undoSteps, bandIndex), strip::Block::lfo),
      matrix(contextFor(*this, tree, undoSteps, bandIndex))
{
    // The append order (band, gate, LFO, matrix) is the creation order the learnables are exposed
    // in, and the order the menu listeners are created in below.
    bandBlock.appendLearnables(learnables);
    gateBlock.appendLearnables(learnables);
    lfoBlock.appendLearnables(learnables);
    matrix.appendLearnables(learnables);

    // The menu hears the knob itself, not its text box.
    if (midiLearn != nullptr)
        for (const auto& control : learnables)
        {
            menuListeners.push_back(std::make_unique<KnobRightClickListener>(control.parameterId, midiLearn));
            control.slider->addMouseListener(menuListeners.back().get(), false);
        }
    // Start in step with the parameters so the first refresh repaints only on a real change.
    shownFrozen = isFrozen();
    shownEnabled = isBandEnabled();
}

BandStrip::~BandStrip()
{
    // One listener was pushed per learnable, so index i pairs each listener with its knob; without
    // a manager the vector is empty and nothing is removed.
    for (size_t i = 0; i < menuListeners.size(); ++i)
        learnables[i].slider->removeMouseListener(menuListeners[i].get());
}

int BandStrip::getRequiredHeight(bool bandsExpanded, bool gateExpanded, bool lfoExpanded) noexcept
{
    return layout::stripHeight(bandsExpanded, gateExpanded, lfoExpanded);
}

void BandStrip::setBandsExpanded(bool shouldBeExpanded)
{
    expanded.bands = shouldBeExpanded;
    bandBlock.setVisible(shouldBeExpanded);
}

void BandStrip::setGateExpanded(bool shouldBeExpanded)
{
    expanded.gate = shouldBeExpanded;
    gateBlock.setVisible(shouldBeExpanded);
}

void BandStrip::setLfoExpanded(bool shouldBeExpanded)
{
    expanded.lfo = shouldBeExpanded;
    lfoBlock.setVisible(shouldBeExpanded);
    matrix.setVisible(shouldBeExpanded);
}

bool BandStrip::isFrozen() const noexcept
{
    // A missing parameter reads as not frozen; any value at or above 0.5 counts as on.
    return frozenValue != nullptr && frozenValue->load() >= 0.5f;
}

bool BandStrip::isBandEnabled() const noexcept
{
    // A missing parameter reads as enabled, so the strip is not dimmed for lack of it.
    return enabledValue == nullptr || enabledValue->load() >= 0.5f;
}

void BandStrip::refreshParameterViews()
{
    bandBlock.refresh();
    gateBlock.refresh();
    lfoBlock.refresh();
    matrix.refresh();
    // Repaint once when either flag differs from what was last painted, e.g. the host switching
    // the band off from its audio thread.
    if (isFrozen() != shownFrozen || isBandEnabled() != shownEnabled)
    {
        shownFrozen = isFrozen();
        shownEnabled = isBandEnabled();
        repaint();
    }
    if (auto* preview = lfoBlock.getPreview())
        preview->refreshIfChanged();
}

void BandStrip::refreshMidiIndicators()
{
    if (midiLearn == nullptr)
        return;

    // Nothing changed since the last look: only a waiting knob's ring pulses on.
    const auto revision = midiLearn->getRevision();
    if (midiShown && revision == shownMidiRevision)
    {
        if (waitingKnob != nullptr)
            waitingKnob->repaint();
        return;
    }
    // First look, or the revision moved: forget the waiting knob and read every knob's binding
    // again.
    midiShown = true;
    shownMidiRevision = revision;
    waitingKnob = nullptr;

    const auto learning = midiLearn->getLearningParameterId();
    for (const auto& control : learnables)
    {
        const int controller = midiLearn->getControllerForParameter(control.parameterId);
        const bool isLearning = learning.isNotEmpty() && learning == control.parameterId;
        auto& knobProperties = control.slider->getProperties();
        // Both properties are set, whichever of them changed.
        const bool controllerChanged = knobProperties.set(MottlewispLookAndFeel::midiCCProperty, controller);
        const bool learningChanged =
            knobProperties.set(MottlewispLookAndFeel::midiLearningProperty, isLearning);
        const bool changed = controllerChanged || learningChanged;
        // At most one knob matches the learning ID, so waitingKnob ends as that knob or null.
        if (isLearning)
            waitingKnob = control.slider;
        // A waiting knob's ring pulses, so it is drawn anew on every refresh.
        if (changed || isLearning)
            control.slider->repaint();
    }
}

std::vector<std::pair<juce::Component*, juce::String>> BandStrip::getHelpTexts() const
{
    std::vector<std::pair<juce::Component*, juce::String>> texts;
    bandBlock.appendHelpTexts(texts);
    gateBlock.appendHelpTexts(texts);
    lfoBlock.appendHelpTexts(texts);
    matrix.appendHelpTexts(texts);
    return texts;
}

KnobRightClickListener* BandStrip::getMenuListener(const juce::String& parameterId) const
{
    for (const auto& listener : menuListeners)
        if (listener->getParameterId() == parameterId)
            return listener.get();
    return nullptr;
}

juce::Component* BandStrip::getControl(layout::StripSlot slot) const
{
    // Only the three blocks are searched; the target matrix is not.
    for (const auto* block : {&bandBlock, &gateBlock, &lfoBlock})
        if (auto* c = block->find(slot))
            return c;
    return nullptr;
}

juce::Label* BandStrip::getCaption(layout::StripSlot slot) const
{
    for (const auto* block : {&bandBlock, &gateBlock, &lfoBlock})
        if (auto* c = block->findCaption(slot))
            return c;
    return nullptr;
}

void BandStrip::resized()
{
    // Laid out for the current size and the open blocks; the cells of a collapsed block stay
    // empty.
    const auto l = layout::layoutStrip(getWidth(), getHeight(), expanded);
    bandBlock.place(l);
    gateBlock.place(l);
    lfoBlock.place(l);
    matrix.place(l);
    // Kept for paint, which skips a panel that is empty because its block is collapsed.
    gatePanel = l.gatePanel;
    lfoPanel = l.lfoPanel;
}

void BandStrip::paint(juce::Graphics& g)
{
    // Both flags are read live here, not from the shown copies.
    const bool isEnabled = isBandEnabled(), isFrozenNow = isFrozen();
    const float alpha = theme::stripAlpha(isEnabled);
    const float W = (float) getWidth(), H = (float) getHeight();
    // Inset 2 pixels on each side and clamped at zero, so a strip 215 wide gets a body 211 wide
    // and a tiny strip no negative size.
    const juce::Rectangle<float> body(2.0f, 2.0f, juce::jmax(0.0f, W - 4.0f), juce::jmax(0.0f, H - 4.0f));

    g.setColour(theme::button.withAlpha(alpha));
    g.fillRoundedRectangle(body, 4.0f);
    // The frozen tint goes only on an enabled band; a band that is off shows dimmed without it.
    if (isFrozenNow && isEnabled)
    {
        g.setColour(theme::frozenTint(accent));
        g.fillRoundedRectangle(body, 4.0f);
    }

    // The accent bar along the top.
    const auto bar = body.withHeight(juce::jmin(body.getHeight(), 3.0f));
    g.setColour(theme::accentBar(accent, isEnabled, isFrozenNow));
    g.fillRoundedRectangle(bar, 2.0f);

    for (const auto& panel : {gatePanel, lfoPanel})
    {
        // A rectangle under one pixel wide or high is a collapsed block's empty panel.
        if (panel.getWidth() < 1 || panel.getHeight() < 1)
            continue;
        g.setColour(theme::panel.withAlpha(alpha));
        g.fillRoundedRectangle(panel.toFloat(), 4.0f);
        g.setColour(theme::panelOutline.withAlpha(alpha));
        g.drawRoundedRectangle(panel.toFloat(), 4.0f, 0.5f);
    }
}
} // namespace mw

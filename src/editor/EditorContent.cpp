#include "editor/EditorContent.h"

#include "core/PluginProcessor.h"
#include "editor/widgets/SliderText.h"
#include "editor/widgets/Theme.h"
#include "io/UserFolders.h"

namespace mw
{
namespace
{
// The tempo, the strips' views, undo and redo and the MIDI map follow the plug-in at this pace.
constexpr int kRefreshIntervalMs = 33;
} // namespace

MottlewispEditorContent::MottlewispEditorContent(MottlewispAudioProcessor& p)
    : processor(p),
      parameters(p.parameters),
      presetsFolder(io::presetsFolderIn(io::userDocumentsFolder()))
{
    // The preset library lives here; without a documents folder there is none.
    if (presetsFolder.getFullPathName().isNotEmpty())
        presetsFolder.createDirectory();

    setOpaque(true);
    setLookAndFeel(&lookAndFeel);

    buildHeaderBar();
    listenToThePointer();
    refreshPresetList();
    buildMasterRow();
    buildSections();

    // Once everything is built, every slider shows its value by the same rule.
    applySliderValueText(*this);
    registerHelpTexts();

    startTimer(kRefreshIntervalMs);
    setBounds(getX(), getY(), layout::kDesignWidth, getContentHeight());
}

MottlewispEditorContent::~MottlewispEditorContent()
{
    stopTimer();
    removeMouseListener(&helpListener);
    removeMouseListener(&undoGestureListener);
    setLookAndFeel(nullptr);
}

void MottlewispEditorContent::listenToThePointer()
{
    addMouseListener(&helpListener, true);
    addMouseListener(&undoGestureListener, true);
    addAndMakeVisible(helpOverlay);
}

int MottlewispEditorContent::getContentHeight() const noexcept
{
    return layout::contentHeight(getSectionFlags());
}

void MottlewispEditorContent::resized()
{
    const auto l = layout::layoutContent(getWidth(), getHeight(), getSectionFlags());
    layOutHeaderBar(l.header);
    layOutMasterRow(l.masterRow);
    layOutSections(l.sections);

    helpOverlay.setBounds(getLocalBounds());
    helpOverlay.toFront(false);

    if (onLayoutChanged)
        onLayoutChanged();
}

void MottlewispEditorContent::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll(theme::background);

    g.setColour(theme::grid);
    for (int x = 0; x < W; x += layout::kGridSpacing)
        g.fillRect(x, 0, 1, H);
    for (int y = 0; y < H; y += layout::kGridSpacing)
        g.fillRect(0, y, W, 1);

    const auto l = layout::layoutContent(W, H, getSectionFlags());
    paintHeaderBar(g, l.header);
    paintMasterRowBar(g, l.masterRow);
}

void MottlewispEditorContent::timerCallback()
{
    bpmLabel.setText(juce::String(processor.hostBpm.load(std::memory_order_relaxed), 1) + " BPM",
                     juce::dontSendNotification);

    for (auto& strip : strips)
    {
        strip->refreshMidiIndicators();
        strip->refreshParameterViews();
    }
    for (auto& control : masterControls)
        control.attachment->refresh();

    // What the user changed since the last tick is a step to undo already.
    processor.recordPendingChanges();
    undoButton.setEnabled(processor.canUndo());
    redoButton.setEnabled(processor.canRedo());

    processor.midiLearn.syncWithMapFile();
}
} // namespace mw

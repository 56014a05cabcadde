#include "editor/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "editor/OpenGLSupport.h"

namespace mw
{
namespace
{
const juce::Identifier kScaleKey{"uiScale"};
} // namespace

MottlewispAudioProcessorEditor::MottlewispAudioProcessorEditor(MottlewispAudioProcessor& p)
    : juce::AudioProcessorEditor(p),
      processor(p),
      hostUiThread(juce::Thread::getCurrentThreadId()),
      content(p),
      resizeCorner(this, &constrainer)
{
    setOpaque(true);
    if (openGLAvailable())
        openGLContext.attachTo(*this);

    addAndMakeVisible(content);
    addAndMakeVisible(resizeCorner);
    resizeCorner.setAlwaysOnTop(true);

    content.onLayoutChanged = [this] { layoutContent(); };

    constrainer.setMinimumSize(layout::kMinEditorWidth, layout::kMinEditorHeight);
    constrainer.setMaximumSize(layout::kMaxEditorWidth, layout::kMaxEditorHeight);
    setResizable(true, false);
    setConstrainer(&constrainer);

    const float scale = layout::clampScale((double) processor.getUiProperty(kScaleKey, 1.0));
    setSize(juce::roundToInt((float) layout::kDesignWidth * scale),
            juce::roundToInt((float) content.getHeight() * scale));

    startTimer(60);
}

MottlewispAudioProcessorEditor::~MottlewispAudioProcessorEditor()
{
    stopTimer();
    content.onLayoutChanged = nullptr;
    openGLContext.detach();
}

void MottlewispAudioProcessorEditor::resized()
{
    layoutContent();
}

void MottlewispAudioProcessorEditor::layoutContent()
{
    const int contentHeight = juce::jmax(1, content.getHeight());
    constrainer.setFixedAspectRatio((double) layout::kDesignWidth / (double) contentHeight);

    const float s = (float) getWidth() / (float) layout::kDesignWidth;
    const int targetHeight = juce::roundToInt((float) contentHeight * s);
    if (getHeight() != targetHeight)
    {
        // The size change runs this again, and then finds the height right.
        setBounds(getX(), getY(), getWidth(), targetHeight);
        return;
    }

    content.setTransform(juce::AffineTransform::scale(s));
    content.setBounds(0, 0, layout::kDesignWidth, contentHeight);
    resizeCorner.setBounds(getWidth() - layout::kGripSize, getHeight() - layout::kGripSize, layout::kGripSize,
                           layout::kGripSize);

    // The scale is state of the editor's layout: never part of the undo history.
    processor.setUiProperty(kScaleKey, (double) s);
    if (auto* settings = processor.uiSettings.settingsFile.get())
        settings->setValue(kScaleKey.toString(), (double) s);
}

void MottlewispAudioProcessorEditor::timerCallback()
{
    // Some hosts size their window only after they see a size change: nudge once, but only when
    // the editor is on screen and on the thread the host asked for it on. Until a VST3 host on
    // Linux has attached the view, the framework runs timers on a message thread of its own, and
    // a resize from there would reach into the host's window while the host embeds it.
    if (juce::Thread::getCurrentThreadId() != hostUiThread || !isShowing())
        return;
    stopTimer();
    const auto bounds = getBounds();
    setBounds(bounds.withWidth(bounds.getWidth() + 1));
    setBounds(bounds);
}
} // namespace mw

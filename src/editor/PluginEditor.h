#pragma once

#include "editor/EditorContent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

namespace mw
{
class MottlewispAudioProcessor;

// The window the host embeds. It draws nothing itself: it shows the content, laid out at 900
// pixels wide, through one scale transform, keeps its aspect ratio equal to the content's so
// every resize only changes the scale, and remembers the scale in "uiScale".
class MottlewispAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit MottlewispAudioProcessorEditor(MottlewispAudioProcessor&);
    ~MottlewispAudioProcessorEditor() override;

    void resized() override;

    MottlewispEditorContent& getContent() noexcept { return content; }
    bool isUsingOpenGL() const noexcept { return openGLContext.isAttached(); }

private:
    void timerCallback() override;
    void layoutContent();

    MottlewispAudioProcessor& processor;
    // The thread the host asked for the editor on: the one it embeds and shows the editor on.
    const juce::Thread::ThreadID hostUiThread;
    MottlewispEditorContent content;
    juce::OpenGLContext openGLContext;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizeCorner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MottlewispAudioProcessorEditor)
};
} // namespace mw

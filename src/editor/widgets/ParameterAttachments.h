#pragma once

#include "core/UndoSteps.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace mw
{
// Controls bound to parameters, as the framework's attachments bind them (the same gestures,
// ranges and value texts; each gesture begins a step of the plug-in's undo history), with one
// difference: a change made on another
// thread, such as the host automating on its audio thread, only stores the new value there. The
// owner's timer shows it by calling refresh() on the message thread. The framework's own
// attachments post a message from that thread, which allocates and locks.
class ControlAttachment
{
public:
    virtual ~ControlAttachment();

    // Message thread: shows a value that another thread set since the last call.
    void refresh();

protected:
    ControlAttachment(juce::RangedAudioParameter&, UndoSteps&);

    // Shows a value in the control, in the parameter's own units.
    virtual void showValue(float value) = 0;
    void sendInitialUpdate();

    void setValueAsCompleteGesture(float value);
    void beginGesture();
    void setValueAsPartOfGesture(float value);
    void endGesture();

    juce::RangedAudioParameter& parameter;

private:
    void valueChanged();
    void showCurrentValue();

    // The parameter calls its listeners on any thread, also while an attachment is being built
    // or destroyed here (its type changes as each class's constructor and destructor runs). A
    // member listener is whole from before it is added until after it is removed.
    struct ValueListener final : juce::AudioProcessorParameter::Listener
    {
        explicit ValueListener(ControlAttachment& o) : owner(o) {}
        void parameterValueChanged(int, float) override { owner.valueChanged(); }
        void parameterGestureChanged(int, bool) override {}
        ControlAttachment& owner;
    };

    UndoSteps& undoSteps;
    // Attachments are made on the message thread. Asking the framework which thread is the
    // message thread takes its lock, which an audio thread must not wait for.
    const juce::Thread::ThreadID messageThread;
    // Set by another thread after it stored a new value in the parameter: what is shown is then
    // always the parameter's own value, read after the flag was cleared, so a change stored at
    // the moment the message thread shows another is never lost.
    std::atomic<bool> pending{false};
    // Gestures begun and not yet ended: a control destroyed mid-drag ends them, so neither the
    // host nor the undo grouping waits for an end that never comes.
    int openGestures = 0;
    ValueListener listener{*this};
};

class SliderAttachment : public ControlAttachment, private juce::Slider::Listener
{
public:
    SliderAttachment(juce::AudioProcessorValueTreeState&, UndoSteps&, const juce::String& parameterId,
                     juce::Slider&);
    ~SliderAttachment() override;

private:
    void showValue(float) override;
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override { beginGesture(); }
    void sliderDragEnded(juce::Slider*) override { endGesture(); }

    juce::Slider& slider;
    bool ignoreCallbacks = false;
};

class ButtonAttachment : public ControlAttachment, private juce::Button::Listener
{
public:
    ButtonAttachment(juce::AudioProcessorValueTreeState&, UndoSteps&, const juce::String& parameterId,
                     juce::Button&);
    ~ButtonAttachment() override;

private:
    void showValue(float) override;
    void buttonClicked(juce::Button*) override;

    juce::Button& button;
    bool ignoreCallbacks = false;
};

class ComboBoxAttachment : public ControlAttachment, private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment(juce::AudioProcessorValueTreeState&, UndoSteps&, const juce::String& parameterId,
                       juce::ComboBox&);
    ~ComboBoxAttachment() override;

private:
    void showValue(float) override;
    void comboBoxChanged(juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    bool ignoreCallbacks = false;
};
} // namespace mw

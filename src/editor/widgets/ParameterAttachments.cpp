/*
 * Binds sliders, buttons and combo boxes to parameters of an AudioProcessorValueTreeState.
 * ControlAttachment hears parameter changes through its member listener. It shows a change at once
 * when the change arrives on the constructing thread, and otherwise only raises pending, which
 * refresh() clears and acts on. Control edits travel back through the gesture helpers, where each
 * begin opens an undo step and a host gesture, counted in openGestures. Each subclass converts
 * between the parameter's real value and its control, and sets ignoreCallbacks while showing a
 * value so the display does not echo back as an edit.
 */
#include "editor/widgets/ParameterAttachments.h"

namespace mw
{
namespace
{
// This turns the tree's pointer into a reference the base class can hold. The assertion checks in
// debug builds that the ID names a parameter.
juce::RangedAudioParameter& parameterOf(juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* parameter = tree.getParameter(id);
    jassert(parameter != nullptr); // every control is made for a parameter of the table
    return *parameter;
}
} // namespace

// The constructing thread is recorded as the message thread, so attachments must be built there.
ControlAttachment::ControlAttachment(juce::RangedAudioParameter& p, UndoSteps& steps)
    : parameter(p),
      undoSteps(steps),
      messageThread(juce::Thread::getCurrentThreadId())
{
    parameter.addListener(&listener);
}

// The listener is removed first so no new value callbacks arrive. The loop then ends gestures
// until the count is zero, so every host gesture begun here gets its end.
ControlAttachment::~ControlAttachment()
{
    parameter.removeListener(&listener);
    while (openGestures > 0)
        endGesture();
}

void ControlAttachment::sendInitialUpdate()
{
    showCurrentValue();
}

void ControlAttachment::valueChanged()
{
    // Showing here reads the parameter's latest value, so any older pending flag can be cleared
    // along with it.
    if (juce::Thread::getCurrentThreadId() == messageThread)
    {
        pending = false;
        showCurrentValue();
        return;
    }
    // Another thread, possibly the audio thread: nothing but an atomic store.
    pending = true;
}

void ControlAttachment::refresh()
{
    // The owner's timer calls this; when nothing is pending it does nothing, so the timer rate
    // only sets the display latency.
    if (pending.exchange(false))
        showCurrentValue();
}

void ControlAttachment::showCurrentValue()
{
    // showValue receives real units, and the parameter's own range does the conversion, so its
    // skew and steps apply.
    showValue(parameter.convertFrom0to1(parameter.getValue()));
}

void ControlAttachment::setValueAsCompleteGesture(float value)
{
    // A click that leaves the normalised value unchanged opens no gesture and no undo step.
    // Otherwise begin, set and end run together, so the host and the undo history see one complete
    // change.
    const float normalised = parameter.convertTo0to1(value);
    if (parameter.getValue() == normalised)
        return;
    beginGesture();
    parameter.setValueNotifyingHost(normalised);
    endGesture();
}

void ControlAttachment::beginGesture()
{
    // The undo step begins before the count rises and the host gesture starts, which pairs each
    // endGesture with a begin made here.
    undoSteps.beginUndoStep();
    ++openGestures;
    parameter.beginChangeGesture();
}

void ControlAttachment::setValueAsPartOfGesture(float value)
{
    const float normalised = parameter.convertTo0to1(value);
    // Unchanged values are skipped, so a drag repeating the same position sends nothing to the
    // host.
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost(normalised);
}

void ControlAttachment::endGesture()
{
    // An end with no open gesture is ignored, so the count never goes negative and the host never
    // gets an unmatched end.
    if (openGestures == 0)
        return;
    --openGestures;
    parameter.endChangeGesture();
}

//==============================================================================
SliderAttachment::SliderAttachment(juce::AudioProcessorValueTreeState& tree, UndoSteps& steps,
                                   const juce::String& id, juce::Slider& s)
    : ControlAttachment(parameterOf(tree, id), steps),
      slider(s)
{
    auto& param = parameter;
    // Typed text is parsed by the parameter and displayed text is the parameter's own text, so the
    // slider and the host show the same strings.
    slider.valueFromTextFunction = [&param](const juce::String& text) {
        return (double) param.convertFrom0to1(param.getValueForText(text));
    };
    slider.textFromValueFunction = [&param](double value) {
        return param.getText(param.convertTo0to1((float) value), 0);
    };
    // A double-click resets the slider to the parameter's default, converted to real units.
    slider.setDoubleClickReturnValue(true, (double) param.convertFrom0to1(param.getDefaultValue()));

    // The slider moves through the parameter's own range: its skew, its steps.
    auto range = param.getNormalisableRange();
    // Each range lambda receives the slider's current start and end. withBounds writes them into
    // its own copy of the parameter's range, so skew and snapping run against those bounds. It
    // returns a reference to that copy, which is why it and its callers are mutable.
    auto withBounds = [range](double start, double end) mutable -> juce::NormalisableRange<float>& {
        range.start = (float) start;
        range.end = (float) end;
        return range;
    };
    juce::NormalisableRange<double> sliderRange{
        (double) range.start, (double) range.end,
        [withBounds](double start, double end, double proportion) mutable {
            return (double) withBounds(start, end).convertFrom0to1((float) proportion);
        },
        [withBounds](double start, double end, double value) mutable {
            return (double) withBounds(start, end).convertTo0to1((float) value);
        },
        [withBounds](double start, double end, double value) mutable {
            return (double) withBounds(start, end).snapToLegalValue((float) value);
        }};
    // Interval and skew are copied as well, so what the slider reports for step and skew matches
    // the parameter even though the lambdas do the mapping.
    sliderRange.interval = (double) range.interval;
    sliderRange.skew = (double) range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange(sliderRange);

    sendInitialUpdate();
    // setValue notifies only when the value actually changes, so valueChanged is called directly
    // to run the slider's hook once even if the initial value equals its old one.
    slider.valueChanged();
    slider.addListener(this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener(this);
}

void SliderAttachment::showValue(float value)
{
    // ignoreCallbacks is true only during this synchronous setValue, so sliderValueChanged, called
    // inside it, does not write the value back.
    const juce::ScopedValueSetter<bool> ignore(ignoreCallbacks, true);
    slider.setValue((double) value, juce::sendNotificationSync);
}

void SliderAttachment::sliderValueChanged(juce::Slider*)
{
    if (!ignoreCallbacks)
        setValueAsPartOfGesture((float) slider.getValue());
}

//==============================================================================
ButtonAttachment::ButtonAttachment(juce::AudioProcessorValueTreeState& tree, UndoSteps& steps,
                                   const juce::String& id, juce::Button& b)
    : ControlAttachment(parameterOf(tree, id), steps),
      button(b)
{
    sendInitialUpdate();
    button.addListener(this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener(this);
}

void ButtonAttachment::showValue(float value)
{
    const juce::ScopedValueSetter<bool> ignore(ignoreCallbacks, true);
    // Any value from 0.5 up shows as on, so a bool parameter at 1.0 turns the toggle on and 0.0
    // turns it off.
    button.setToggleState(value >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked(juce::Button*)
{
    // Each click writes 1 or 0 from the new toggle state as one complete gesture with its own undo
    // step.
    if (!ignoreCallbacks)
        setValueAsCompleteGesture(button.getToggleState() ? 1.0f : 0.0f);
}

//==============================================================================
ComboBoxAttachment::ComboBoxAttachment(juce::AudioProcessorValueTreeState& tree, UndoSteps& steps,
                                       const juce::String& id, juce::ComboBox& box)
    : ControlAttachment(parameterOf(tree, id), steps),
      comboBox(box)
{
    sendInitialUpdate();
    comboBox.addListener(this);
}

ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener(this);
}

void ComboBoxAttachment::showValue(float value)
{
    // Item i + 1 shows choice i.
    const int index = juce::roundToInt(parameter.convertTo0to1(value) * (float) (comboBox.getNumItems() - 1));
    if (index == comboBox.getSelectedItemIndex())
        return;
    const juce::ScopedValueSetter<bool> ignore(ignoreCallbacks, true);
    comboBox.setSelectedItemIndex(index, juce::sendNotificationSync);
}

void ComboBoxAttachment::comboBoxChanged(juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const int items = comboBox.getNumItems();
    // The reverse mapping, where one or no items gives proportion 0 instead of dividing by zero;
    // for example, index 3 of 5 gives 0.75.
    const float proportion = items > 1 ? (float) comboBox.getSelectedItemIndex() / (float) (items - 1) : 0.0f;
    setValueAsCompleteGesture(parameter.convertFrom0to1(proportion));
}
} // namespace mw

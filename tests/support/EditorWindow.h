#pragma once

#include "core/PluginProcessor.h"
#include "core/UiSettings.h"
#include "editor/PluginEditor.h"
#include "support/TestHelpers.h"

#include <memory>

namespace mwtest
{
// Forgets the remembered editor settings; as the first member of a fixture, before any
// processor reads them.
struct ForgetUiSettings
{
    ForgetUiSettings() { UiSettings::makeOptions("Mottlewisp").getDefaultFile().deleteFile(); }
};

// The editor in a real window on the display, drawn in software so that painting happens on
// this thread while messages are pumped. Starts from a first run: no remembered scale or sections.
struct EditorWindow
{
    EditorWindow() : software("MOTTLEWISP_SOFTWARE_RENDERING", "1")
    {
        editor = std::make_unique<MottlewispAudioProcessorEditor>(processor);
        window = std::make_unique<juce::DocumentWindow>("host", juce::Colours::black, 0);
        window->setUsingNativeTitleBar(false);
        window->setContentNonOwned(editor.get(), true);
        window->setVisible(true);
        pumpMessages(300);
    }

    ~EditorWindow() { close(); }

    void close()
    {
        if (window != nullptr)
        {
            window->setVisible(false);
            window->clearContentComponent();
        }
        window.reset();
        editor.reset();
    }

    MottlewispEditorContent& content() { return editor->getContent(); }

    // A real press, drag and release through the window, as the mouse would deliver them.
    void drag(juce::Component& target, juce::Point<float> from, juce::Point<float> by)
    {
        auto* peer = target.getPeer();
        if (peer == nullptr)
            return;
        const auto start = peer->getComponent().getLocalPoint(&target, from);
        const auto send = [&](juce::Point<float> position, juce::ModifierKeys mods)
        {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
        };
        const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
        send(start, {});
        send(start, left);
        for (int step = 1; step <= 10; ++step)
            send(start + by * ((float)step / 10.0f), left);
        send(start + by, {});
    }

    ForgetUiSettings forgotten;
    ScopedEnv software;
    MottlewispAudioProcessor processor;
    std::unique_ptr<MottlewispAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};

inline bool haveDisplay()
{
    return !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}
} // namespace mwtest

#pragma once

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/RealPointer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace mw::testing
{
// The editor in a real window on the display, drawn in software so that painting happens on
// this thread while messages are pumped. Starts from a first run: no remembered scale or sections.
// Needs a display (MOTTLEWISP_SKIP_WITHOUT_DISPLAY first).
struct EditorWindow
{
    EditorWindow() : software("MOTTLEWISP_SOFTWARE_RENDERING", "1")
    {
        editor = std::make_unique<mw::MottlewispAudioProcessorEditor>(processor);
        window = std::make_unique<juce::DocumentWindow>("host", juce::Colours::black, 0);
        window->setUsingNativeTitleBar(false);
        window->setContentNonOwned(editor.get(), true);
        window->setVisible(true);
        window->addMouseListener(&seen, true);
        pumpMessages(300);
    }

    ~EditorWindow() { close(); }

    void close()
    {
        if (window != nullptr)
        {
            window->removeMouseListener(&seen);
            window->setVisible(false);
            window->clearContentComponent();
        }
        window.reset();
        editor.reset();
    }

    mw::MottlewispEditorContent& content() { return editor->getContent(); }

    // A press, drag and release delivered to the window at once, as the mouse would deliver
    // them, with nothing else running in between.
    void drag(juce::Component& target, juce::Point<float> from, juce::Point<float> by)
    {
        const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
        sendMouse(target, from, {});
        sendMouse(target, from, left);
        for (int step = 1; step <= 10; ++step)
            sendMouse(target, from + by * ((float) step / 10.0f), left);
        sendMouse(target, from + by, {});
    }

    // One mouse event at a point of a component (its own coordinates), handed to the window.
    void sendMouse(juce::Component& target, juce::Point<float> at, juce::ModifierKeys buttons)
    {
        if (auto* peer = target.getPeer())
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                   peer->getComponent().getLocalPoint(&target, at), buttons,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
    }

    // The X server's pointer over a point of a component (its own coordinates).
    void pointTo(juce::Component& target, juce::Point<float> at)
    {
        const auto screen = juce::Desktop::getInstance().getDisplays().logicalToPhysical(
            target.localPointToGlobal(at).roundToInt());
        pointer.moveTo(screen.x, screen.y);
        pointerAt = target.localPointToGlobal(at).roundToInt().toFloat();
    }

    // A click of the X server's pointer at the centre of a component. The window takes it when
    // its message loop next runs.
    void click(juce::Component& target)
    {
        pointTo(target, target.getLocalBounds().getCentre().toFloat());
        pointer.press();
        pointer.release();
    }

    // Runs the message loop until the window has taken everything the pointer did (every press
    // and release, the last position), for at most a second. What the pointer did since the last
    // call arrives in one go, with no timer running in between.
    bool handlePointer()
    {
        pointer.sync();
        const bool handled = pumpUntil(
            [this] {
                // The window's scaling may round a position by a pixel on its way in.
                return seen.presses == pointer.presses() && seen.releases == pointer.releases() &&
                       seen.last.getDistanceFrom(pointerAt) <= 1.5f;
            },
            1000);
        if (!handled)
            ADD_FAILURE() << "the window saw " << seen.presses << " presses, " << seen.releases
                          << " releases, the last at " << seen.last.toString() << "; the pointer made "
                          << pointer.presses() << ", " << pointer.releases() << ", the last at "
                          << pointerAt.toString();
        return handled;
    }

    // What mouse events reached the window: listens to it and everything in it, after the
    // component under the mouse has had each event.
    struct SeenEvents : juce::MouseListener
    {
        void mouseDown(const juce::MouseEvent& e) override
        {
            ++presses, last = e.getScreenPosition().toFloat();
        }
        void mouseUp(const juce::MouseEvent& e) override
        {
            ++releases, last = e.getScreenPosition().toFloat();
        }
        void mouseMove(const juce::MouseEvent& e) override { last = e.getScreenPosition().toFloat(); }
        void mouseDrag(const juce::MouseEvent& e) override { last = e.getScreenPosition().toFloat(); }
        int presses = 0, releases = 0;
        juce::Point<float> last;
    };

    ForgetUiSettings forgotten;
    ScopedEnv software;
    mw::MottlewispAudioProcessor processor;
    std::unique_ptr<mw::MottlewispAudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    RealPointer pointer;
    juce::Point<float> pointerAt;
    SeenEvents seen;
};
} // namespace mw::testing

/*
 * Gives tests scoped process settings that destructors undo, ways to drive the processor (a play
 * head, noise and sine input, parameters by ID in their own units) and checks on its output,
 * pixels and saved state. Parameter access goes through findParameter, and parameter() turns its
 * null into an exception that setParameter and valueOf pass on.
 */
#include "support/TestHelpers.h"

#include "core/Parameters.h"
#include "core/UiSettings.h"

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

namespace mw::testing
{
// The old value is kept so the destructor restores exactly what was there, including its absence.
ScopedEnv::ScopedEnv(const char* n, const char* value) : name(n)
{
    if (const char* old = std::getenv(n))
        previous = old;
    if (value != nullptr)
        setenv(n, value, 1);
    else
        unsetenv(n);
}

ScopedEnv::~ScopedEnv()
{
    if (previous)
        setenv(name.c_str(), previous->c_str(), 1);
    else
        unsetenv(name.c_str());
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    // With hasPosition false the result is empty; without bpm a position is reported that has no
    // tempo.
    if (!hasPosition)
        return {};
    PositionInfo info;
    if (bpm)
        info.setBpm(*bpm);
    return info;
}

void fillNoise(juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
}

void fillSine(juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, double startSample,
              float amplitude)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i,
                             amplitude * (float) std::sin(juce::MathConstants<double>::twoPi * frequency *
                                                          (startSample + i) / sampleRate));
}

ForgetUiSettings::ForgetUiSettings()
{
    UiSettings::makeOptions("Mottlewisp").getDefaultFile().deleteFile();
}

juce::RangedAudioParameter* findParameter(juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(p); r != nullptr && r->paramID == id)
            return r;
    return nullptr;
}

juce::RangedAudioParameter& parameter(juce::AudioProcessor& processor, const juce::String& id)
{
    auto* p = findParameter(processor, id);
    if (p == nullptr)
        throw std::invalid_argument("no parameter with ID " + id.toStdString());
    return *p;
}

void setParameter(juce::AudioProcessor& processor, const juce::String& id, float value)
{
    auto& p = parameter(processor, id);
    // The value is mapped into 0..1 through the parameter's own range; on a linear range of 0 to
    // 1000, a value of 500 becomes 0.5.
    p.setValueNotifyingHost(p.convertTo0to1(value));
}

float valueOf(juce::AudioProcessor& processor, const juce::String& id)
{
    auto& p = parameter(processor, id);
    return p.convertFrom0to1(p.getValue());
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(ch, i)))
                return false;
    return true;
}
} // namespace mw::testing

namespace mw::testing
{
ScopedFileSizeLimit::ScopedFileSizeLimit(juce::int64 bytes)
{
    rlimit previous{};
    // The soft limit is remembered and only it is capped, leaving the hard limit so the old value
    // can be raised back.
    getrlimit(RLIMIT_FSIZE, &previous);
    previousLimit = (juce::int64) previous.rlim_cur;
    // Ignored, SIGXFSZ no longer ends the process, so a write past the cap fails with an error.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = previous;
    capped.rlim_cur = (rlim_t) bytes;
    limited = setrlimit(RLIMIT_FSIZE, &capped) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    rlimit restored{};
    getrlimit(RLIMIT_FSIZE, &restored);
    restored.rlim_cur = (rlim_t) previousLimit;
    setrlimit(RLIMIT_FSIZE, &restored);
    std::signal(SIGXFSZ, previousHandler);
}

void finishWithin(int seconds, const char* what, std::function<void()> work)
{
    // The flag is shared and atomic because the worker sets it while this thread polls every 5 ms.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([done, work = std::move(work)] {
        work();
        *done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!*done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!*done)
    {
        ADD_FAILURE() << what << " did not finish within " << seconds << " s";
        std::fprintf(stderr, "hung: %s\n", what);
        std::fflush(stderr);
        // _Exit skips destructors, which matters because destroying the still joinable worker
        // would call std::terminate.
        std::_Exit(1);
    }
    worker.join();
}

juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                              juce::ModifierKeys modifiers)
{
    const auto now = juce::Time::getCurrentTime();
    // The component is both event and origin component; the mouse-down position and time equal the
    // current ones, with one click and no drag.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 1.0f,
                            0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}

juce::MouseEvent mouseDownOn(juce::Component& component)
{
    return mouseEventAt(component, component.getLocalBounds().getCentre().toFloat());
}

juce::Label* textBoxOf(juce::Component& control)
{
    for (auto* child : control.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}

bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    // With the default tolerance 3, a red of 100 matches 97 to 103.
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

int countNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near(image.getPixelAt(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

std::unique_ptr<juce::XmlElement> wholeBlob(const juce::MemoryBlock& blob, bool exactCount)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int) blob.getSize());
    if (xml == nullptr || xml->getTagName() != "Parameters")
        return nullptr;
    const int children = xml->getNumChildElements();
    // If there were 300 parameters, 301 children would pass only without exactCount, and 299 would
    // never pass.
    if (exactCount ? children != mw::kNumParameters : children < mw::kNumParameters)
        return nullptr;
    for (auto* param : xml->getChildIterator())
        if (!param->hasAttribute("id") || !std::isfinite(param->getDoubleAttribute("value")))
            return nullptr;
    return xml;
}
} // namespace mw::testing

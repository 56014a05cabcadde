#pragma once

#include "core/Bands.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace mw
{
class MottlewispAudioProcessor;

// The live spectrum of the input across the top of the editor, with the four band regions
// drawn over it where the engine currently filters them. Dragging a band's handle moves its
// centre frequency.
class SpectrumAnalyzer : public juce::Component, private juce::Timer
{
public:
    static constexpr int kFftOrder = 11;
    static constexpr int kFftSize = 1 << kFftOrder; // 2048
    static constexpr int kCurvePoints = 512;
    static constexpr float kMinHz = 20.0f, kMaxHz = 20000.0f;

    SpectrumAnalyzer(MottlewispAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~SpectrumAnalyzer() override;

    void paint(juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    // The timer's work: turns every whole frame waiting in the analysis ring into the curve, and
    // repaints when the picture changes. Returns the number of frames taken.
    int drainAnalysis();

    const std::array<float, kCurvePoints>& getCurve() const noexcept { return curve; }
    int getDraggedBand() const noexcept { return draggedBand; }
    // The gain the curve is drawn with (above 1 only in the compact view).
    float getCurveGain() const noexcept;

    // The log frequency axis: 20 Hz at the left edge, 20 kHz at the right.
    static float frequencyToX(float hz, float width) noexcept;
    static float xToFrequency(float x, float width) noexcept;
    // How far a band region reaches each side of its centre, as a frequency factor:
    // p / 50 octaves for a width of p %, between 0.01 and 2 octaves.
    static float regionFactor(float widthPercent) noexcept;
    // The frequency display point i stands for, at the rate the engine runs.
    static float pointFrequency(int point, double sampleRate) noexcept;
    // The label of a band's centre: "250Hz", "1.5k".
    static juce::String centreLabel(float hz);

private:
    // A line of text laid out once and drawn many times, so painting builds no text.
    struct CachedText
    {
        void set(const juce::String& newText, const juce::Font& newFont, float width, float height);
        void draw(juce::Graphics&, float x, float y) const;

        juce::String text;
        juce::Font font;
        float width = 0.0f, height = 0.0f;
        juce::GlyphArrangement glyphs;
    };

    struct BandView
    {
        juce::RangedAudioParameter* centre = nullptr;
        juce::RangedAudioParameter* width = nullptr;
        juce::RangedAudioParameter* enabled = nullptr;
        // What the last picture showed.
        float shownCentreHz = -1.0f, shownWidthPercent = -1.0f, shownLabelValue = -1.0f;
        bool shownEnabled = true;
        float labelValue = -1.0f; // the value the label was laid out for
        CachedText label;
    };

    void timerCallback() override;
    bool bandsChanged() noexcept;
    // The texts in the look and feel's font, laid out anew when it changes.
    void refreshFont();
    // A band label is laid out again only when its value changes.
    void updateBandLabels();
    // Ends the change gesture of the band being dragged, if any.
    void endDrag();

    MottlewispAudioProcessor& processor;
    juce::dsp::FFT fft{kFftOrder};
    juce::dsp::WindowingFunction<float> window{(size_t) kFftSize, juce::dsp::WindowingFunction<float>::hann,
                                               true};
    std::array<float, 2 * kFftSize> fftData{};
    std::array<float, kCurvePoints> curve{}, shownCurve{};
    float smoothedPeak = 0.0f, shownGain = 1.0f;
    std::array<BandView, kNumBands> bands;
    int draggedBand = -1;

    // Reused by every paint.
    juce::Path curvePath, fillPath, handle;
    std::array<CachedText, 8> gridLabels;
    juce::Font labelFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpectrumAnalyzer)
};
} // namespace mw

/*
 * Turns the audio frames the processor queues for analysis into a smoothed, log-spaced spectrum
 * curve, then paints it under the grid, the band regions and the band handles. A 16 ms timer calls
 * drainAnalysis. It windows and transforms every waiting frame, blends each one into curve, and
 * repaints only when the picture would visibly move. paint records what it drew in shownCurve,
 * shownGain and each band's shown fields, and the next tick compares against those. Band regions
 * follow the engine's display atomics. A press picks the nearest handle, and a drag writes that
 * band's centre parameter inside one gesture and undo step.
 */
#include "editor/widgets/SpectrumAnalyzer.h"

#include "core/PluginProcessor.h"
#include "editor/widgets/MottlewispLookAndFeel.h"
#include "editor/widgets/Theme.h"
#include "engine/AnalysisFeed.h"

#include <cmath>

namespace mw
{
namespace
{
// The grid line frequencies, indexed by the same k as the eight gridLabels.
constexpr int kGridHz[] = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
constexpr int kLabelRow = 16; // the bottom pixels that hold the frequency labels

// The display points crowd the low end: point i looks at the bin at this fraction of the way
// up to half the FFT size.
float pointSkew(int point) noexcept
{
    // Half the points land in the lowest eighth of the bins. Point 256 of 512 gives 1 - 0.5^0.2 ≈
    // 0.129, and the last point, 511, reaches only about 0.713.
    return 1.0f - std::pow(1.0f - (float) point / (float) SpectrumAnalyzer::kCurvePoints, 0.2f);
}

int pointBin(int point) noexcept
{
    const int half = SpectrumAnalyzer::kFftSize / 2;
    // Truncates the fraction to a bin index: point 256 gives 0.129 × 1024 ≈ 132.6, so bin 132. The
    // clamp keeps the index at or below half the FFT size.
    return juce::jlimit(0, half, (int) (pointSkew(point) * (float) SpectrumAnalyzer::kFftSize * 0.5f));
}

// The analysis frame's level for the display, 0 (-80 dB and below) to 1 (0 dB), relative to a
// full-scale sine through the normalised window.
float displayLevel(float magnitude) noexcept
{
    // 20·log10(2048) ≈ 66.2 dB, subtracted so that a magnitude equal to the FFT size maps to 0 dB.
    static const float fullScaleDb = 20.0f * std::log10((float) SpectrumAnalyzer::kFftSize);
    // A zero or negative magnitude has no usable log, so it goes straight to a floor below the -80
    // dB display bottom.
    float db = magnitude > 0.0f ? 20.0f * std::log10(magnitude) : -100.0f;
    if (db < -100.0f)
        db = -100.0f;
    // A magnitude of 20.48 is 26.2 dB, which is -40 dB after the offset and shows at (-40 + 80) /
    // 80 = 0.5. Anything at or above 2048 shows as 1.
    db = juce::jlimit(-80.0f, 0.0f, db - fullScaleDb);
    return (db + 80.0f) / 80.0f;
}
} // namespace

SpectrumAnalyzer::SpectrumAnalyzer(MottlewispAudioProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : processor(p)
{
    // paint fills the whole component with the background first, so nothing behind it needs
    // drawing.
    setOpaque(true);
    for (int b = 0; b < (int) bands.size(); ++b)
    {
        auto& band = bands[(size_t) b];
        // getParameter gives null for an ID the tree lacks. Later code skips a band whose centre
        // is null and treats a null enabled parameter as on.
        band.centre = tree.getParameter(bandParamId(BandParam::bandCenter, b));
        band.width = tree.getParameter(bandParamId(BandParam::bandWidth, b));
        band.enabled = tree.getParameter(bandParamId(BandParam::bandEnabled, b));
    }

    // Painting reuses these; it builds no path or text of its own.
    curvePath.preallocateSpace(3 * kCurvePoints + 16);
    fillPath.preallocateSpace(3 * kCurvePoints + 16);
    handle.preallocateSpace(16);
    // Lays out the labels before the first paint. refreshFont cannot return early here because
    // gridLabels[0] has no text yet.
    refreshFont();

    startTimer(16);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    // Closes a gesture left open by a drag still in progress, so the host never sees a begin
    // without an end.
    endDrag();
    stopTimer();
}

float SpectrumAnalyzer::frequencyToX(float hz, float width) noexcept
{
    // 20 Hz maps to 0, 20 kHz maps to width, and their geometric mean of about 632 Hz maps to
    // width / 2. Nothing is clamped, so paint limits any frequency that could fall outside the
    // range.
    return width * std::log(hz / kMinHz) / std::log(kMaxHz / kMinHz);
}

float SpectrumAnalyzer::xToFrequency(float x, float width) noexcept
{
    if (width <= 0.0f)
        return kMinHz;
    // The inverse of frequencyToX, clamped so that a drag past either edge stays on the axis.
    return juce::jlimit(kMinHz, kMaxHz, kMinHz * std::pow(kMaxHz / kMinHz, x / width));
}

float SpectrumAnalyzer::regionFactor(float widthPercent) noexcept
{
    // A width of 25 % gives q = 2 and a factor of 2^0.5 ≈ 1.414, which is half an octave on each
    // side. A width of 0 divides to infinity and clamps to q = 100.
    const float q = juce::jlimit(0.5f, 100.0f, 50.0f / widthPercent);
    return std::pow(2.0f, 1.0f / q);
}

float SpectrumAnalyzer::pointFrequency(int point, double sampleRate) noexcept
{
    // The unrounded bin position times the bin spacing. At 48 kHz, point 256 is about 132.6 ×
    // 23.44 ≈ 3107 Hz. Point 0 is 0 Hz, which paint clamps to 20 Hz.
    return pointSkew(point) * (float) (kFftSize / 2) * (float) sampleRate / (float) kFftSize;
}

juce::String SpectrumAnalyzer::centreLabel(float hz)
{
    if (hz < 1000.0f)
        return juce::String((int) hz) + "Hz";
    return juce::String(hz / 1000.0f, 1) + "k";
}

float SpectrumAnalyzer::getCurveGain() const noexcept
{
    // The compact view is normalised so that a quiet signal still fills it.
    if (getHeight() < 80 && smoothedPeak > 0.05f)
        return juce::jlimit(1.0f, 5.0f, 0.98f / smoothedPeak);
    return 1.0f;
}

//==============================================================================
void SpectrumAnalyzer::timerCallback()
{
    drainAnalysis();
}

int SpectrumAnalyzer::drainAnalysis()
{
    // A backlog is taken whole, frame by frame, without overlap; what is left waits for the
    // next tick.
    int frames = 0;
    // The windowing and transform act in place on the frame written into fftData. The
    // frequency-only transform needs the array's 2 × kFftSize length as working space.
    while (popAnalysisFrame(processor.analysisFifo, processor.analysisSamples.data(), fftData.data()))
    {
        window.multiplyWithWindowingTable(fftData.data(), (size_t) kFftSize);
        fft.performFrequencyOnlyForwardTransform(fftData.data());
        for (int i = 0; i < kCurvePoints; ++i)
            curve[(size_t) i] = curve[(size_t) i] * 0.6f + displayLevel(fftData[(size_t) pointBin(i)]) * 0.4f;
        ++frames;
    }

    float peak = 0.0f;
    for (float v : curve)
        peak = juce::jmax(peak, v);
    // Runs every tick, with or without frames, easing smoothedPeak 15 % of the way toward the
    // curve's current maximum.
    smoothedPeak = smoothedPeak * 0.85f + peak * 0.15f;

    updateBandLabels();

    // Repaint when the picture would change by a visible amount, not on every tick.
    const float plotHeight = (float) juce::jmax(0, getHeight() - kLabelRow);
    const float gain = getCurveGain();
    // Differences are measured in pixels. On a 100-pixel plot, a gain change of 0.001 moves the
    // curve 0.1 px and repaints, while 0.0004 does not.
    bool changed = bandsChanged() || std::abs(gain - shownGain) * plotHeight > 0.05f;
    for (int i = 0; i < kCurvePoints && !changed; ++i)
        changed = std::abs(curve[(size_t) i] - shownCurve[(size_t) i]) * gain * plotHeight > 0.05f;
    if (changed)
        repaint();
    return frames;
}

bool SpectrumAnalyzer::bandsChanged() noexcept
{
    for (int b = 0; b < (int) bands.size(); ++b)
    {
        const auto& band = bands[(size_t) b];
        if (band.centre == nullptr || band.width == nullptr)
            continue;
        const bool enabled = band.enabled == nullptr || band.enabled->getValue() >= 0.5f;
        // Compares against what paint last stored. The -1 starting values make the first check
        // differ for any real frequency.
        if (processor.displayCenterHz[(size_t) b].load(std::memory_order_relaxed) != band.shownCentreHz ||
            processor.displayWidthPercent[(size_t) b].load(std::memory_order_relaxed) !=
                band.shownWidthPercent ||
            band.centre->convertFrom0to1(band.centre->getValue()) != band.shownLabelValue ||
            enabled != band.shownEnabled)
            return true;
    }
    return false;
}

void SpectrumAnalyzer::lookAndFeelChanged()
{
    refreshFont();
}

void SpectrumAnalyzer::parentHierarchyChanged()
{
    refreshFont();
}

void SpectrumAnalyzer::refreshFont()
{
    auto* own = dynamic_cast<MottlewispLookAndFeel*>(&getLookAndFeel());
    const auto font =
        own != nullptr ? own->getUIFont(14.0f) : juce::Font("Courier New", 9.0f, juce::Font::plain);
    // Returns early only when the font is unchanged and the labels are already laid out.
    if (font == labelFont && !gridLabels[0].text.isEmpty())
        return;
    labelFont = font;
    for (size_t k = 0; k < gridLabels.size(); ++k)
    {
        const int hz = kGridHz[k];
        // Integer division keeps the labels whole: 50, 100, 200, 500, 1k, 2k, 5k, 10k.
        gridLabels[k].set(hz < 1000 ? juce::String(hz) : juce::String(hz / 1000) + "k", labelFont, 24.0f,
                          12.0f);
    }
    for (auto& band : bands)
        if (band.centre != nullptr)
        {
            band.labelValue = band.centre->convertFrom0to1(band.centre->getValue());
            band.label.set(centreLabel(band.labelValue), labelFont, 48.0f, 12.0f);
        }
}

void SpectrumAnalyzer::updateBandLabels()
{
    for (auto& band : bands)
    {
        if (band.centre == nullptr)
            continue;
        const float value = band.centre->convertFrom0to1(band.centre->getValue());
        // An exact comparison, so any change relays the label once and an unchanged value costs no
        // layout.
        if (value != band.labelValue)
        {
            band.labelValue = value;
            band.label.set(centreLabel(value), labelFont, 48.0f, 12.0f);
        }
    }
}

void SpectrumAnalyzer::CachedText::set(const juce::String& newText, const juce::Font& newFont, float w,
                                       float h)
{
    // Unchanged inputs keep the existing glyphs, which lets refreshFont and updateBandLabels call
    // this freely.
    if (newText == text && newFont == font && w == width && h == height)
        return;
    text = newText;
    font = newFont;
    width = w;
    height = h;
    glyphs.clear();
    // Text wider than the box is cut short with an ellipsis, then centred in a width × height box
    // at the origin; draw translates it into place.
    glyphs.addCurtailedLineOfText(font, text, 0.0f, 0.0f, width, true);
    glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), 0.0f, 0.0f, width, height, juce::Justification::centred);
}

void SpectrumAnalyzer::CachedText::draw(juce::Graphics& g, float x, float y) const
{
    glyphs.draw(g, juce::AffineTransform::translation(x, y));
}

//==============================================================================
void SpectrumAnalyzer::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const float width = (float) W;
    const int plotHeight = H - kLabelRow;
    g.fillAll(theme::spectrumBackground);

    for (size_t k = 0; k < gridLabels.size(); ++k)
    {
        const int x = (int) frequencyToX((float) kGridHz[k], width);
        if (H > 0)
        {
            g.setColour(theme::grid);
            g.fillRect(x, 0, 1, H);
        }
        g.setColour(theme::gridLabel);
        // Offset by 12, half the 24-pixel label box, so the label centres under its line.
        gridLabels[k].draw(g, (float) (x - 12), (float) (H - 14));
    }

    for (int b = 0; b < (int) bands.size(); ++b)
    {
        auto& band = bands[(size_t) b];
        if (band.centre == nullptr || band.width == nullptr)
            continue;
        const bool enabled = band.enabled == nullptr || band.enabled->getValue() >= 0.5f;
        const float centreHz = processor.displayCenterHz[(size_t) b].load(std::memory_order_relaxed);
        const float widthPercent = processor.displayWidthPercent[(size_t) b].load(std::memory_order_relaxed);
        // These recorded values are what bandsChanged tests on later ticks.
        band.shownCentreHz = centreHz;
        band.shownWidthPercent = widthPercent;
        band.shownLabelValue = band.centre->convertFrom0to1(band.centre->getValue());
        band.shownEnabled = enabled;

        const auto colour = theme::bandAccent(b);
        const float factor = regionFactor(widthPercent);
        // A 1 kHz centre at 25 % covers about 707 Hz to 1414 Hz.
        const float lo = juce::jlimit(kMinHz, kMaxHz, centreHz / factor);
        const float hi = juce::jlimit(kMinHz, kMaxHz, centreHz * factor);
        const float xc = frequencyToX(centreHz, width);

        if (plotHeight > 0)
        {
            const float xLo = frequencyToX(lo, width);
            g.setColour(theme::regionFill(colour, enabled));
            g.fillRect(juce::Rectangle<float>(xLo, 0.0f, frequencyToX(hi, width) - xLo, (float) plotHeight));
            g.setColour(theme::regionLine(colour, enabled));
            g.fillRect((int) xc, 0, 1, plotHeight);
        }

        handle.clear();
        // A 12-pixel-wide, 10-pixel-tall triangle at the top edge, pointing down at the centre
        // line.
        handle.addTriangle(xc - 6.0f, 0.0f, xc + 6.0f, 0.0f, xc, 10.0f);
        const auto mark = theme::regionMark(colour, enabled);
        g.setColour(b == draggedBand ? theme::draggedHandle : mark);
        g.fillPath(handle);

        g.setColour(mark);
        band.label.draw(g, (float) ((int) xc - 24), 12.0f);
    }

    // The curve, at the frequencies of the rate the engine runs at.
    const double sampleRate = processor.analysisSampleRate.load(std::memory_order_relaxed);
    const float gain = getCurveGain();
    const float plot = (float) plotHeight;
    curvePath.clear();
    fillPath.clear();
    for (int i = 0; i < kCurvePoints; ++i)
    {
        // Clamping pushes the lowest points, from 0 Hz upward, to the left edge.
        const float hz = juce::jlimit(kMinHz, kMaxHz, pointFrequency(i, sampleRate));
        const float x = frequencyToX(hz, width);
        // Flipped so that level 1 sits at the top and level 0 on the baseline.
        const float y = plot * (1.0f - juce::jlimit(0.0f, 1.0f, gain * curve[(size_t) i]));
        if (i == 0)
        {
            curvePath.startNewSubPath(x, y);
            fillPath.startNewSubPath(x, y);
        }
        else
        {
            curvePath.lineTo(x, y);
            fillPath.lineTo(x, y);
        }
    }
    // Drops to the baseline at the right edge and returns along it, so the fill covers the area
    // under the curve.
    fillPath.lineTo(width, plot);
    fillPath.lineTo(0.0f, plot);
    fillPath.closeSubPath();
    g.setColour(theme::spectrumFill);
    g.fillPath(fillPath);
    g.setColour(theme::spectrumLine);
    g.strokePath(curvePath,
                 juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The next drainAnalysis measures new levels and gain against this picture.
    shownCurve = curve;
    shownGain = gain;
}

//==============================================================================
void SpectrumAnalyzer::mouseDown(const juce::MouseEvent& e)
{
    // The nearest centre line closer than 20 pixels; the lower band wins a tie.
    endDrag();
    float nearest = 20.0f;
    for (int b = 0; b < (int) bands.size(); ++b)
    {
        if (bands[(size_t) b].centre == nullptr)
            continue;
        // Measures distance to the engine's display centre, the same x that paint draws the line
        // at.
        const float centreX = frequencyToX(
            processor.displayCenterHz[(size_t) b].load(std::memory_order_relaxed), (float) getWidth());
        const float distance = std::abs(e.position.x - centreX);
        if (distance < nearest)
        {
            nearest = distance;
            draggedBand = b;
        }
    }
    // The host records a drag as one touch of the parameter, and undo keeps it as one step.
    if (draggedBand >= 0)
    {
        // The undo step opens first. endDrag closes the gesture on mouse up, on the next press or
        // in the destructor.
        processor.beginUndoStep();
        bands[(size_t) draggedBand].centre->beginChangeGesture();
    }
    repaint();
}

void SpectrumAnalyzer::mouseDrag(const juce::MouseEvent& e)
{
    if (draggedBand < 0)
        return;
    auto* centre = bands[(size_t) draggedBand].centre;
    const float hz = xToFrequency(e.position.x, (float) getWidth());
    // The parameter's own range maps and limits the frequency.
    centre->setValueNotifyingHost(centre->convertTo0to1(hz));
}

void SpectrumAnalyzer::mouseUp(const juce::MouseEvent&)
{
    endDrag();
    repaint();
}

void SpectrumAnalyzer::endDrag()
{
    if (draggedBand >= 0)
        bands[(size_t) draggedBand].centre->endChangeGesture();
    // Reset even when no band was dragged, so a repeated call never ends a gesture twice.
    draggedBand = -1;
}
} // namespace mw

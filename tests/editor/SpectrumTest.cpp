// The spectrum display: how it drains the analysis ring, the curve it draws, where a sine shows
// up at every sample rate, and dragging the bands.
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "editor/widgets/MottlewispLookAndFeel.h"
#include "editor/widgets/SpectrumAnalyzer.h"
#include "engine/AnalysisFeed.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using mw::testing::near;

namespace
{
constexpr int W = 884, H = 142;

std::vector<float> sine(double hz, double sampleRate, int samples, float amplitude = 0.5f)
{
    std::vector<float> s((size_t) samples);
    for (int i = 0; i < samples; ++i)
        s[(size_t) i] =
            amplitude * (float) std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate);
    return s;
}

void push(mw::MottlewispAudioProcessor& p, const std::vector<float>& samples)
{
    ASSERT_EQ(mw::pushAnalysisSamples(p.analysisFifo, p.analysisSamples.data(), samples.data(),
                                      (int) samples.size()),
              (int) samples.size());
}

struct Fixture
{
    explicit Fixture(int height = H) : spectrum(processor, processor.parameters)
    {
        spectrum.setLookAndFeel(&lookAndFeel);
        spectrum.setSize(W, height);
    }
    ~Fixture() { spectrum.setLookAndFeel(nullptr); }

    // One frame of a sine, turned into the curve.
    void feedFrames(double hz, int frames, float amplitude = 0.5f)
    {
        for (int f = 0; f < frames; ++f)
        {
            push(processor, sine(hz, 44100.0, mw::SpectrumAnalyzer::kFftSize, amplitude));
            ASSERT_EQ(spectrum.drainAnalysis(), 1);
        }
    }

    float peak() const
    {
        const auto& c = spectrum.getCurve();
        return *std::max_element(c.begin(), c.end());
    }

    juce::Image render() { return spectrum.createComponentSnapshot(spectrum.getLocalBounds(), true, 1.0f); }

    mw::MottlewispAudioProcessor processor;
    mw::MottlewispLookAndFeel lookAndFeel;
    mw::SpectrumAnalyzer spectrum;
};

juce::MouseEvent mouseAt(juce::Component& c, float x, float y = 40.0f)
{
    return mw::testing::mouseEventAt(c, {x, y});
}

// The x where the drawn curve peaks: the middle of the display points that share the highest
// value (several points look at the same FFT bin at the low end).
float peakX(const mw::SpectrumAnalyzer& s, double sampleRate, float* spacing)
{
    const auto& c = s.getCurve();
    const float top = *std::max_element(c.begin(), c.end());
    int first = -1, last = -1;
    for (int i = 0; i < mw::SpectrumAnalyzer::kCurvePoints; ++i)
        if (c[(size_t) i] == top)
        {
            if (first < 0)
                first = i;
            last = i;
        }
    const auto xOf = [&](int i) {
        return mw::SpectrumAnalyzer::frequencyToX(mw::SpectrumAnalyzer::pointFrequency(i, sampleRate),
                                                  (float) W);
    };
    *spacing = std::max(xOf(last + 1) - xOf(last), xOf(first) - xOf(first - 1));
    return 0.5f * (xOf(first) + xOf(last));
}
} // namespace

TEST(Spectrum, DrainsWholeFramesAndLeavesTheRestWaiting)
{
    Fixture f;
    auto& fifo = f.processor.analysisFifo;

    push(f.processor, sine(1000.0, 44100.0, 2047));
    EXPECT_EQ(f.spectrum.drainAnalysis(), 0); // less than a frame: nothing taken
    EXPECT_EQ(fifo.getNumReady(), 2047);
    EXPECT_EQ(f.peak(), 0.0f);

    // The ring full (4095 samples): one frame is taken, the rest waits; the freed room is the
    // audio thread's again at once.
    push(f.processor, sine(1000.0, 44100.0, 2048));
    EXPECT_EQ(fifo.getNumReady(), 4095);
    EXPECT_EQ(f.spectrum.drainAnalysis(), 1);
    EXPECT_EQ(fifo.getNumReady(), 2047);
    EXPECT_EQ(fifo.getFreeSpace(), 2048);
    EXPECT_GT(f.peak(), 0.0f);

    // A frame that arrives while the display drains is taken in the same visit.
    push(f.processor, std::vector<float>(2048, 0.0f));
    EXPECT_EQ(f.spectrum.drainAnalysis(), 1);
    EXPECT_EQ(fifo.getNumReady(), 2047);
}

TEST(Spectrum, TheCurveFallsBySixTenthsPerSilentFrameAndStandsStillWithoutInput)
{
    Fixture f;
    f.feedFrames(1000.0, 3);
    const auto loud = f.spectrum.getCurve();
    ASSERT_GT(f.peak(), 0.5f);

    push(f.processor, std::vector<float>(mw::SpectrumAnalyzer::kFftSize, 0.0f));
    ASSERT_EQ(f.spectrum.drainAnalysis(), 1);
    for (int i = 0; i < mw::SpectrumAnalyzer::kCurvePoints; ++i)
        ASSERT_FLOAT_EQ(f.spectrum.getCurve()[(size_t) i], loud[(size_t) i] * 0.6f) << i;

    const auto before = f.spectrum.getCurve();
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_EQ(f.spectrum.drainAnalysis(), 0);
    EXPECT_EQ(f.spectrum.getCurve(), before);
}

TEST(Spectrum, ASinePeaksAtItsOwnFrequencyAtEverySampleRate)
{
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
        for (const double hz : {1000.0, 5000.0})
        {
            SCOPED_TRACE(std::to_string(sampleRate) + " Hz rate, " + std::to_string(hz) + " Hz sine");
            mw::MottlewispAudioProcessor processor;
            mw::MottlewispLookAndFeel lookAndFeel;
            mw::SpectrumAnalyzer spectrum(processor, processor.parameters);
            spectrum.setLookAndFeel(&lookAndFeel);
            spectrum.setSize(W, H);
            processor.prepareToPlay(sampleRate, 512);
            for (int b = 0; b < 4; ++b) // no band region under the curve
                processor.parameters.getParameter("bandWidth" + juce::String(b))->setValueNotifyingHost(0.0f);

            // Through the processor, as the host would feed it.
            juce::AudioBuffer<float> block(2, 512);
            juce::MidiBuffer midi;
            for (int b = 0; b < 32; ++b)
            {
                mw::testing::fillSine(block, hz, sampleRate, b * 512.0);
                processor.processBlock(block, midi);
                if (b % 4 == 3)
                    spectrum.drainAnalysis();
            }

            // Where the drawn line is highest: the middle of the columns that reach the top.
            const auto image = spectrum.createComponentSnapshot(spectrum.getLocalBounds(), true, 1.0f);
            spectrum.setLookAndFeel(nullptr);
            int topY = H, firstX = -1, lastX = -1;
            for (int x = 0; x < W; ++x)
                for (int y = 0; y < H - 16; ++y)
                    if (near(image.getPixelAt(x, y), juce::Colour(0xFF00FF88), 60))
                    {
                        if (y < topY)
                        {
                            topY = y;
                            firstX = lastX = x;
                        }
                        else if (y == topY)
                            lastX = x;
                        break;
                    }
            ASSERT_GE(firstX, 0);
            float spacing = 0.0f;
            peakX(spectrum, sampleRate, &spacing);
            // Within one display point, and the pixel the line is drawn on.
            EXPECT_NEAR(0.5f * (float) (firstX + lastX),
                        mw::SpectrumAnalyzer::frequencyToX((float) hz, (float) W), spacing + 1.0f)
                << "spacing " << spacing;
        }
}

TEST(Spectrum, TheTimerAllocatesNothing)
{
    Fixture f;
    f.feedFrames(1000.0, 2); // first frames set everything up
    push(f.processor, sine(3000.0, 44100.0, mw::SpectrumAnalyzer::kFftSize));
    mw::testing::ScopedAllocationCounter counter;
    EXPECT_EQ(f.spectrum.drainAnalysis(), 1);
    EXPECT_EQ(f.spectrum.drainAnalysis(), 0);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(Spectrum, BandRegionsReachTheirWidthInOctaves)
{
    struct Case
    {
        float widthPercent, octavesEachSide;
    };
    const Case cases[] = {{100.0f, 2.0f}, {50.0f, 1.0f}, {25.0f, 0.5f},
                          {0.5f, 0.01f},  {0.1f, 0.01f}, {0.0f, 0.01f}};
    for (const auto& c : cases)
        EXPECT_NEAR(std::log2(mw::SpectrumAnalyzer::regionFactor(c.widthPercent)), c.octavesEachSide, 1e-5f)
            << c.widthPercent;

    // Drawn: band 1 at 1 kHz and 100 % spans 250 Hz to 4 kHz (the other bands out of the way).
    Fixture f;
    for (int b : {0, 2, 3})
    {
        f.processor.displayCenterHz[(size_t) b] = 15000.0f;
        f.processor.displayWidthPercent[(size_t) b] = 0.1f;
    }
    f.processor.displayCenterHz[1] = 1000.0f;
    f.processor.displayWidthPercent[1] = 100.0f;
    const auto image = f.render();
    const juce::Colour regionColour =
        juce::Colour(0xFF050505).overlaidWith(juce::Colour(0xFFFF63D4).withAlpha(0.2f));
    const auto x = [](float hz) { return (int) mw::SpectrumAnalyzer::frequencyToX(hz, (float) W); };
    EXPECT_TRUE(near(image.getPixelAt(x(260.0f), 100), regionColour, 6));
    EXPECT_TRUE(near(image.getPixelAt(x(3900.0f), 100), regionColour, 6));
    EXPECT_FALSE(near(image.getPixelAt(x(240.0f), 100), regionColour, 6));
    EXPECT_FALSE(near(image.getPixelAt(x(4200.0f), 100), regionColour, 6));
}

TEST(Spectrum, TheCompactViewIsScaledUpAtMostFiveTimes)
{
    struct Case
    {
        int height;
        float amplitude;
        bool scaled;
    };
    // A full-scale sine reaches about 0.93; 0.0005 about 0.1; silence nothing.
    const Case cases[] = {{30, 0.5f, true},    {30, 0.0005f, true},  {30, 0.0f, false},
                          {79, 0.0005f, true}, {80, 0.0005f, false}, {142, 0.0005f, false}};
    for (const auto& c : cases)
    {
        Fixture f(c.height);
        f.feedFrames(1000.0, 12, c.amplitude);
        for (int tick = 0; tick < 120; ++tick) // the peak is smoothed over the display's ticks
            f.spectrum.drainAnalysis();
        const float peak = f.peak();
        const float expected = c.scaled ? juce::jlimit(1.0f, 5.0f, 0.98f / peak) : 1.0f;
        EXPECT_NEAR(f.spectrum.getCurveGain(), expected, 1e-3f) << c.height << " " << c.amplitude;
        EXPECT_LE(f.spectrum.getCurveGain(), 5.0f);
    }
}

TEST(Spectrum, DraggingMovesTheNearestBandsCentreOnly)
{
    Fixture f;
    auto& p = f.processor;
    const auto xToHz = [](float x) { return mw::SpectrumAnalyzer::xToFrequency(x, (float) W); };
    p.displayCenterHz[0] = xToHz(100.0f);
    p.displayCenterHz[1] = xToHz(130.0f);
    p.displayCenterHz[2] = xToHz(400.0f);
    p.displayCenterHz[3] = xToHz(800.0f);

    struct Case
    {
        float x;
        int band;
    };
    const Case cases[] = {{115.0f, 0},  {116.0f, 1}, {125.0f, 1},  {81.0f, 0},  {80.0f, -1},
                          {250.0f, -1}, {419.0f, 2}, {420.0f, -1}, {799.5f, 3}, {0.0f, -1}};
    for (const auto& c : cases)
    {
        f.spectrum.mouseDown(mouseAt(f.spectrum, c.x, c.x / 10.0f)); // the height does not matter
        EXPECT_EQ(f.spectrum.getDraggedBand(), c.band) << c.x;
        f.spectrum.mouseUp(mouseAt(f.spectrum, c.x));
        EXPECT_EQ(f.spectrum.getDraggedBand(), -1);
    }

    // Only the dragged band's centre moves, to 20 Hz at the left edge and 20 kHz past the right.
    const auto ids = mw::allParameterIds();
    std::vector<float> before;
    before.reserve((size_t) ids.size());
    for (const auto& id : ids)
        before.push_back(p.parameters.getParameter(id)->getValue());
    const auto value = [&](const char* id) { return mw::testing::valueOf(p, id); };
    f.spectrum.mouseDown(mouseAt(f.spectrum, 400.0f));
    f.spectrum.mouseDrag(mouseAt(f.spectrum, -30.0f));
    EXPECT_FLOAT_EQ(value("bandCenter2"), 20.0f);
    f.spectrum.mouseDrag(mouseAt(f.spectrum, (float) W + 200.0f));
    EXPECT_FLOAT_EQ(value("bandCenter2"), 20000.0f);
    f.spectrum.mouseDrag(mouseAt(f.spectrum, mw::SpectrumAnalyzer::frequencyToX(1000.0f, (float) W)));
    EXPECT_NEAR(value("bandCenter2"), 1000.0f, 1.0f);
    f.spectrum.mouseUp(mouseAt(f.spectrum, 0.0f));
    for (int i = 0; i < ids.size(); ++i)
    {
        if (ids[i] == "bandCenter2")
            continue;
        EXPECT_EQ(p.parameters.getParameter(ids[i])->getValue(), before[(size_t) i]) << ids[i];
    }

    // Nothing grabbed: dragging changes nothing.
    f.spectrum.mouseDown(mouseAt(f.spectrum, 250.0f));
    f.spectrum.mouseDrag(mouseAt(f.spectrum, 10.0f));
    EXPECT_NEAR(value("bandCenter2"), 1000.0f, 1.0f);
}

TEST(Spectrum, ADisabledBandIsDrawnFaintAndCanStillBeDragged)
{
    Fixture f;
    auto& p = f.processor;
    p.parameters.getParameter("bandEnabled2")->setValueNotifyingHost(0.0f);
    p.displayCenterHz[2] = 4000.0f; // clear of the 5 kHz grid line
    p.displayCenterHz[3] = 15000.0f;
    const auto image = f.render();
    const float x = mw::SpectrumAnalyzer::frequencyToX(4000.0f, (float) W);
    const auto background = juce::Colour(0xFF050505);
    const auto accent = juce::Colour(0xFF2AE2FF);
    // Region at 6 %, line at 30 %, handle and label at 40 %.
    EXPECT_TRUE(
        near(image.getPixelAt((int) x + 8, 100), background.overlaidWith(accent.withAlpha(0.06f)), 3));
    EXPECT_TRUE(near(image.getPixelAt((int) x, 100),
                     background.overlaidWith(accent.withAlpha(0.06f)).overlaidWith(accent.withAlpha(0.3f)),
                     4));
    const auto faint = background.overlaidWith(accent.withAlpha(0.06f));
    EXPECT_TRUE(near(image.getPixelAt((int) x + 3, 2), faint.overlaidWith(accent.withAlpha(0.4f)), 6));

    f.spectrum.mouseDown(mouseAt(f.spectrum, x + 3.0f));
    EXPECT_EQ(f.spectrum.getDraggedBand(), 2);
    // The grabbed handle turns white.
    EXPECT_TRUE(near(f.render().getPixelAt((int) x + 3, 2), juce::Colour(0xFFFFFFFF), 10));
    f.spectrum.mouseDrag(mouseAt(f.spectrum, mw::SpectrumAnalyzer::frequencyToX(8000.0f, (float) W)));
    auto* centre = p.parameters.getParameter("bandCenter2");
    EXPECT_NEAR(centre->convertFrom0to1(centre->getValue()), 8000.0f, 5.0f);
}

TEST(Spectrum, ARenderedSineShowsAsAPeakOverTheGridAndLabels)
{
    Fixture f;
    for (int b = 0; b < 4; ++b) // keep the regions out of the way
        f.processor.displayWidthPercent[(size_t) b] = 0.1f;
    f.feedFrames(1000.0, 8);
    f.spectrum.drainAnalysis();
    const auto image = f.render();
    const auto line = juce::Colour(0xFF00FF88);

    // The highest pixel of the line in a column: the peak stands tall at 1 kHz, low at 70 Hz.
    const auto topOfLine = [&](float hz) {
        const int x = (int) mw::SpectrumAnalyzer::frequencyToX(hz, (float) W);
        for (int y = 0; y < H - 16; ++y)
            for (int dx = -1; dx <= 1; ++dx)
                if (near(image.getPixelAt(x + dx, y), line, 70))
                    return y;
        return H;
    };
    EXPECT_LT(topOfLine(1000.0f), 30);
    EXPECT_GT(topOfLine(70.0f), 90);

    // The grid line at 50 Hz above the curve, and the "1k" label under the plot.
    const int x50 = (int) mw::SpectrumAnalyzer::frequencyToX(50.0f, (float) W);
    EXPECT_TRUE(near(image.getPixelAt(x50, 40), juce::Colour(0xFF1E1E1E), 2));
    const int x1k = (int) mw::SpectrumAnalyzer::frequencyToX(1000.0f, (float) W);
    int labelInk = 0;
    for (int y = H - 14; y < H - 2; ++y)
        for (int x = x1k - 12; x < x1k + 12; ++x)
            labelInk += near(image.getPixelAt(x, y), juce::Colour(0xFF444444), 20) ? 1 : 0;
    EXPECT_GT(labelInk, 5);
}

TEST(Spectrum, AReopenedDisplayStartsEmptyAndTakesOneFrameOfTheBacklog)
{
    mw::MottlewispAudioProcessor processor;
    {
        mw::MottlewispEditorContent content(processor);
        push(processor, sine(1000.0, 44100.0, mw::SpectrumAnalyzer::kFftSize));
        content.getSpectrum().drainAnalysis();
        const auto& curve = content.getSpectrum().getCurve();
        ASSERT_GT(*std::max_element(curve.begin(), curve.end()), 0.0f);
    }
    // Closed while the audio goes on: the ring fills up.
    push(processor, sine(1000.0, 44100.0, 4095));
    mw::MottlewispEditorContent content(processor);
    auto& spectrum = content.getSpectrum();
    for (float v : spectrum.getCurve())
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(spectrum.drainAnalysis(), 1);
    EXPECT_EQ(processor.analysisFifo.getNumReady(), 2047);
    // One frame, smoothed from nothing: not a burst of the backlog.
    const float peak = *std::max_element(spectrum.getCurve().begin(), spectrum.getCurve().end());
    EXPECT_GT(peak, 0.3f);
    EXPECT_LT(peak, 0.4f);
}

TEST(Spectrum, ADragIsOneChangeGestureOfTheDraggedBand)
{
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended)++; }
        int begun = 0, ended = 0;
    };
    Fixture f;
    auto& p = f.processor;
    p.displayCenterHz[2] = mw::SpectrumAnalyzer::xToFrequency(400.0f, (float) W);
    auto* centre = p.parameters.getParameter("bandCenter2");
    Gestures gestures;
    centre->addListener(&gestures);

    f.spectrum.mouseDown(mouseAt(f.spectrum, 402.0f));
    for (float x : {380.0f, 360.0f, 340.0f})
        f.spectrum.mouseDrag(mouseAt(f.spectrum, x));
    EXPECT_EQ(gestures.begun, 1);
    EXPECT_EQ(gestures.ended, 0);
    f.spectrum.mouseUp(mouseAt(f.spectrum, 340.0f));
    EXPECT_EQ(gestures.ended, 1);

    // A press that grabs no band opens no gesture.
    f.spectrum.mouseDown(mouseAt(f.spectrum, 10.0f));
    f.spectrum.mouseUp(mouseAt(f.spectrum, 10.0f));
    EXPECT_EQ(gestures.begun, 1);
    centre->removeListener(&gestures);
}

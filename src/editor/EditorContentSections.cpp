// The sections under the header: the spectrum and the four band strips, and the section headers
// that open and close the spectrum and the strips' blocks.
#include "core/PluginProcessor.h"
#include "editor/EditorContent.h"
#include "presets/PresetLibrary.h"

namespace mw
{
namespace
{
// Copies the four flag keys in their order: spectrum, bands, gate, LFO. Index i here matches
// states[i] in applySectionStates.
const juce::Identifier kSectionKeys[] = {kSectionFlagKeys[0], kSectionFlagKeys[1], kSectionFlagKeys[2],
                                         kSectionFlagKeys[3]};

bool readFlag(const MottlewispAudioProcessor& processor, const juce::Identifier& key)
{
    // The default is 1, so a section with no stored property starts expanded.
    return (int) processor.getUiProperty(key, 1) != 0;
}
} // namespace

void MottlewispEditorContent::buildSections()
{
    spectrum = std::make_unique<SpectrumAnalyzer>(processor, parameters);
    addAndMakeVisible(*spectrum);

    for (int band = 0; band < kNumBands; ++band)
    {
        // Strip i gets band index i, from 0 to kNumBands - 1.
        strips[(size_t) band] =
            std::make_unique<BandStrip>(band, &processor.midiLearn, parameters, processor);
        addAndMakeVisible(*strips[(size_t) band]);
    }

    spectrumExpanded = readFlag(processor, kSectionKeys[0]);
    bandsExpanded = readFlag(processor, kSectionKeys[1]);
    gateExpanded = readFlag(processor, kSectionKeys[2]);
    lfoExpanded = readFlag(processor, kSectionKeys[3]);

    setUpSectionToggle(spectrumToggle, {}, spectrumExpanded);
    // The spectrum toggle has no text and draws no bar, unlike the three section headers.
    spectrumToggle.showBar = false;
    setUpSectionToggle(bandsToggle, "--- BANDS ---", bandsExpanded);
    setUpSectionToggle(gateToggle, "--- GATE ---", gateExpanded);
    setUpSectionToggle(lfoToggle, "--- LFO ---", lfoExpanded);

    showSectionsInStrips();
}

void MottlewispEditorContent::setUpSectionToggle(CollapseControl& toggle, const juce::String& text,
                                                 bool& flag)
{
    toggle.text = text;
    toggle.expanded = flag;
    // The lambda holds a reference to the member flag and flips it in place, then applies every
    // section's state together.
    toggle.onClick = [this, &flag] {
        flag = !flag;
        applySectionStates();
    };
    addAndMakeVisible(toggle);
}

void MottlewispEditorContent::showSectionsInStrips()
{
    for (auto& strip : strips)
    {
        // Every strip gets all three flags, so a section opens or closes across all bands at once.
        strip->setBandsExpanded(bandsExpanded);
        strip->setGateExpanded(gateExpanded);
        strip->setLfoExpanded(lfoExpanded);
    }
}

void MottlewispEditorContent::applySectionStates()
{
    spectrumToggle.expanded = spectrumExpanded;
    bandsToggle.expanded = bandsExpanded;
    gateToggle.expanded = gateExpanded;
    lfoToggle.expanded = lfoExpanded;
    // The toggles only store expanded, so each one is repainted to show the change.
    for (auto* toggle : {&spectrumToggle, &bandsToggle, &gateToggle, &lfoToggle})
        toggle->repaint();
    showSectionsInStrips();

    // Layout never enters the undo history.
    const bool states[] = {spectrumExpanded, bandsExpanded, gateExpanded, lfoExpanded};
    for (int i = 0; i < 4; ++i)
        processor.setUiProperty(kSectionKeys[i], states[i] ? 1 : 0);
    if (auto* settings = processor.uiSettings.settingsFile.get())
        for (int i = 0; i < 4; ++i)
            settings->setValue(kSectionKeys[i].toString(), states[i] ? 1 : 0);

    // setBounds calls resized only when the size changes. With the height unchanged, resized is
    // called directly so the new section states are still laid out.
    const int h = getContentHeight();
    if (h == getHeight())
        resized();
    else
        setBounds(getX(), getY(), getWidth(), h);
    repaint();
}

void MottlewispEditorContent::layOutSections(const layout::SectionsLayout& sections)
{
    // spectrum and the strips are created in buildSections, which must have run before this.
    spectrum->setBounds(sections.spectrum);
    for (size_t band = 0; band < strips.size(); ++band)
        strips[band]->setBounds(sections.strips[band]);

    spectrumToggle.setBounds(sections.spectrumToggle);
    bandsToggle.setBounds(sections.bandsToggle);
    gateToggle.setBounds(sections.gateToggle);
    lfoToggle.setBounds(sections.lfoToggle);
}
} // namespace mw

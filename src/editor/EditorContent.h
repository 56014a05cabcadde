#pragma once

#include "core/Parameters.h"
#include "editor/EditorLayout.h"
#include "editor/HelpTooltipOverlay.h"
#include "editor/widgets/BandStrip.h"
#include "editor/widgets/MottlewispLookAndFeel.h"
#include "editor/widgets/ParameterAttachments.h"
#include "editor/widgets/SmallComponents.h"
#include "editor/widgets/SpectrumAnalyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>
#include <vector>

namespace mw
{
class MottlewispAudioProcessor;

// Everything the editor shows, laid out at the design width of 900 pixels: the header (title,
// presets, tempo, help, undo and redo, reset, logo), the spectrum area, the four band strips
// under their section headers, and the master row. The editor window scales it as one picture.
class MottlewispEditorContent : public juce::Component, private juce::Timer
{
public:
    explicit MottlewispEditorContent(MottlewispAudioProcessor& processor);
    ~MottlewispEditorContent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    // Set by the editor; called at the end of every layout so the window follows the height.
    std::function<void()> onLayoutChanged;

    // The height for the current section flags (1610 with everything expanded).
    int getContentHeight() const noexcept;

    // Pushes the four section flags to the toggles, stores them (state tree without undo, then
    // the settings file) and lays the content out again.
    void applySectionStates();

    layout::SectionFlags getSectionFlags() const noexcept
    {
        return {spectrumExpanded, bandsExpanded, gateExpanded, lfoExpanded};
    }

    // For tests and the editor: the controls by role.
    MottlewispLookAndFeel& getLookAndFeelObject() noexcept { return lookAndFeel; }
    juce::Label& getTempoLabel() noexcept { return bpmLabel; }
    juce::Button& getUndoButton() noexcept { return undoButton; }
    juce::Button& getRedoButton() noexcept { return redoButton; }
    CollapseControl& getSpectrumToggle() noexcept { return spectrumToggle; }
    CollapseControl& getBandsToggle() noexcept { return bandsToggle; }
    CollapseControl& getGateToggle() noexcept { return gateToggle; }
    CollapseControl& getLfoToggle() noexcept { return lfoToggle; }
    juce::Slider& getInSlider() noexcept { return *masterControlAt(layout::MasterSlot::in).slider; }
    juce::Slider& getOutSlider() noexcept { return *masterControlAt(layout::MasterSlot::out).slider; }
    juce::Slider& getMixSlider() noexcept { return *masterControlAt(layout::MasterSlot::mix).slider; }
    juce::TextButton& getLimitButton() noexcept { return *masterControlAt(layout::MasterSlot::limit).toggle; }
    juce::ComboBox& getPresetBox() noexcept { return presetBox; }
    bool hasLogo() const noexcept { return logo != nullptr; }
    BandStrip& getStrip(int band) noexcept { return *strips[(size_t) band]; }
    SpectrumAnalyzer& getSpectrum() noexcept { return *spectrum; }

    // Runs the 33 ms refresh now (tempo, strips, undo and redo, MIDI map).
    void refreshNow() { timerCallback(); }

    // The preset library (the folder may be empty when there is no documents folder).
    const juce::File& getPresetsFolder() const noexcept { return presetsFolder; }
    juce::StringArray getPresetNames() const;
    void refreshPresetList();
    // SAVE: opens the dialog. A refused name or a failed write opens it again with the reason.
    void openSaveDialog(const juce::String& problem = {}, const juce::String& typedName = {});
    // DEL: asks before deleting the preset the box shows; nothing when it shows none.
    void openDeleteDialog();
    // The preset box's choice: loads it as one undo step and applies its section flags.
    void loadChosenPreset();
    // RESET: every parameter to its default, as one undo step.
    void resetParameters();

    juce::AlertWindow* getSaveDialog() noexcept { return saveDialog.get(); }
    // Why the last save was refused or failed, as the save dialog shows it; empty after a save.
    const juce::String& getSaveProblem() const noexcept { return saveProblem; }
    juce::AlertWindow* getDeleteDialog() noexcept { return deleteDialog.get(); }
    // Says why a chosen preset was not loaded; null when closed.
    juce::AlertWindow* getLoadProblemDialog() noexcept { return loadProblemDialog.get(); }
    // What that dialog says (the last preset that was not loaded).
    const juce::String& getLoadProblem() const noexcept { return loadProblem; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }

    // Hover help: with the "?" button on, the control under the pointer explains itself.
    void registerHelp(juce::Component*, const juce::String& text);
    // The pointer is over a component (null: it left the content) at a point of the content.
    void updateHover(juce::Component* hovered, juce::Point<int> position);
    void setHelpActive(bool shouldBeActive);
    bool isHelpActive() const noexcept { return helpActive; }
    const juce::String& getHelpText() const noexcept { return helpText; }
    juce::Rectangle<int> getHelpBox() const noexcept { return helpBox; }
    // The registered text of a component itself (not of its parents); empty when none.
    juce::String getRegisteredHelp(juce::Component*) const;
    juce::TextButton& getHelpButton() noexcept { return helpButton; }
    HelpTooltipOverlay& getHelpOverlay() noexcept { return helpOverlay; }

private:
    // The strips show or hide their blocks as the section headers say.
    void showSectionsInStrips();
    // Reports where the pointer is to hover help, for the content and everything in it.
    class HelpMouseListener : public juce::MouseListener
    {
    public:
        explicit HelpMouseListener(MottlewispEditorContent& c) : content(c) {}
        void mouseMove(const juce::MouseEvent&) override;
        void mouseEnter(const juce::MouseEvent&) override;
        void mouseExit(const juce::MouseEvent&) override;

    private:
        MottlewispEditorContent& content;
    };

    // Every press anywhere in the content starts a new undo step: one drag, one step.
    class UndoGestureListener : public juce::MouseListener
    {
    public:
        explicit UndoGestureListener(MottlewispEditorContent& c) : content(c) {}
        void mouseDown(const juce::MouseEvent&) override;

    private:
        MottlewispEditorContent& content;
    };

    void timerCallback() override;
    void registerHelpTexts();
    void saveDialogFinished(int result);
    void deleteDialogFinished(int result, const juce::String& name);
    void showLoadProblem(const juce::String& message);
    // Hover help and undo steps hear the pointer over the content and everything in it.
    void listenToThePointer();

    // The header bar: title, presets, tempo, help, reset, undo and redo, logo.
    void buildHeaderBar();
    void layOutHeaderBar(const layout::HeaderLayout&);
    void paintHeaderBar(juce::Graphics&, const layout::HeaderLayout&);
    void paintTitle(juce::Graphics&, const layout::HeaderLayout&);

    // The master row in the footer bar: a control for each global parameter whose row places it
    // there, in host order.
    struct MasterRowControl
    {
        int parameter = -1; // its position among the global parameters
        layout::MasterSlot slot = layout::MasterSlot::count;
        std::unique_ptr<juce::Slider> slider; // a slider with its caption...
        std::unique_ptr<juce::Label> caption;
        std::unique_ptr<juce::TextButton> toggle; // ...or a switch
        // Declared after the controls, so it lets go of them first.
        std::unique_ptr<ControlAttachment> attachment;

        juce::Component& component() const;
    };

    void buildMasterRow();
    void setUpMasterSlider(MasterRowControl&, const GlobalParamRow&);
    void setUpMasterToggle(MasterRowControl&, const GlobalParamRow&);
    MasterRowControl& masterControlAt(layout::MasterSlot) noexcept;
    void layOutMasterRow(const layout::MasterRowLayout&);
    void paintMasterRowBar(juce::Graphics&, const layout::MasterRowLayout&);

    // The spectrum, the strips and the section headers over them, opened as last stored.
    void buildSections();
    void setUpSectionToggle(CollapseControl&, const juce::String& text, bool& flag);
    void layOutSections(const layout::SectionsLayout&);

    MottlewispAudioProcessor& processor;
    MottlewispLookAndFeel lookAndFeel; // declared before every control, so it outlives them
    juce::AudioProcessorValueTreeState& parameters;
    juce::File presetsFolder;
    std::unique_ptr<juce::Drawable> logo;
    std::array<std::unique_ptr<BandStrip>, kNumBands> strips;
    std::unique_ptr<SpectrumAnalyzer> spectrum;

    CollapseControl spectrumToggle, bandsToggle, gateToggle, lfoToggle;
    bool spectrumExpanded = true, bandsExpanded = true, gateExpanded = true, lfoExpanded = true;

    std::vector<MasterRowControl> masterControls;
    juce::Label bpmLabel;
    juce::ComboBox presetBox;
    juce::TextButton saveButton, resetButton, deleteButton, helpButton{"?"};
    MwArrowButton undoButton{0}, redoButton{1};

    std::unique_ptr<juce::AlertWindow> saveDialog, deleteDialog, loadProblemDialog;
    juce::String saveProblem, loadProblem;

    bool helpActive = false;
    juce::String helpText;
    juce::Rectangle<int> helpBox;
    juce::TextLayout helpLayout;
    std::unordered_map<juce::Component*, juce::String> helpTexts;
    HelpMouseListener helpListener{*this};
    HelpTooltipOverlay helpOverlay;

    UndoGestureListener undoGestureListener{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MottlewispEditorContent)
};
} // namespace mw

// Writes the fuzzers' seed corpora (tests/fuzz/corpus) with the plug-in's own writers: host
// state blobs, preset files and controller maps as the plug-in saves them, and MULT texts as a
// user types them. Run it again when those formats change.
#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "midi/MidiMapFile.h"
#include "presets/PresetFile.h"
#include "support/HeavySetting.h"
#include "support/ScratchHome.h"

#include <cstdio>

namespace
{
void write(const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.createDirectory();
    if (!folder.getChildFile(name).replaceWithData(data, size))
    {
        std::fprintf(stderr, "cannot write %s\n", folder.getChildFile(name).getFullPathName().toRawUTF8());
        std::exit(1);
    }
}

void writeText(const juce::File& folder, const juce::String& name, const juce::String& text)
{
    write(folder, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void applyHeavy(mw::MottlewispAudioProcessor& processor)
{
    for (const auto& [id, value] : mw::testing::heavySettingValues())
        mw::setParameterValue(*processor.parameters.getParameter(id), value);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const juce::File corpus = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const auto home = mw::testing::useScratchHome();
    juce::ScopedJuceInitialiser_GUI juce;

    {
        // Host state: a fresh instance; the heavy setting with the editor's layout; one
        // parameter only; a parameter the plug-in does not know.
        const auto state = corpus.getChildFile("state");
        mw::MottlewispAudioProcessor processor;
        juce::MemoryBlock blob;
        processor.getStateInformation(blob);
        write(state, "default.blob", blob.getData(), blob.getSize());

        applyHeavy(processor);
        processor.setUiProperty("uiScale", 1.25);
        processor.setUiProperty("uiLfoExpanded", 0);
        processor.getStateInformation(blob);
        write(state, "heavy-with-layout.blob", blob.getData(), blob.getSize());

        juce::XmlElement one("Parameters");
        auto* param = one.createNewChildElement("PARAM");
        param->setAttribute("id", "bandGain1");
        param->setAttribute("value", -6.0);
        auto* unknown = one.createNewChildElement("PARAM");
        unknown->setAttribute("id", "noSuchParameter");
        unknown->setAttribute("value", 3.0);
        juce::AudioProcessor::copyXmlToBinary(one, blob);
        write(state, "one-parameter-and-an-unknown-one.blob", blob.getData(), blob.getSize());
    }

    {
        // Presets: the heavy setting as the library saves it, and the defaults.
        const auto presets = corpus.getChildFile("preset");
        mw::MottlewispAudioProcessor processor;
        writeText(presets, "default.xml", mw::presetFileText(processor.parameters.copyState(), "Default"));
        applyHeavy(processor);
        processor.setUiProperty("uiGateExpanded", 0);
        writeText(presets, "heavy.xml", mw::presetFileText(processor.parameters.copyState(), "Heavy"));
    }

    {
        // Controller maps as the manager writes them.
        const auto maps = corpus.getChildFile("midimap");
        std::map<int, juce::String> bindings{
            {1, "grainMix0"}, {7, "bandGain2"}, {21, "lfoRate3"}, {74, "masterMix"}};
        writeText(maps, "four-bindings.xml", mw::midiMapToXml(bindings)->toString());
        writeText(maps, "none.xml", mw::midiMapToXml({})->toString());
    }

    {
        // MULT texts: numbers, fractions, and what a user gets wrong.
        const auto mult = corpus.getChildFile("mult");
        const char* texts[] = {"0.25", "1/4", " 3 / 2 ", "64",          "100",
                               "-1",   "1/0", "1/2/3",   "1e999/1e999", "abc"};
        int n = 0;
        for (const auto* text : texts)
            writeText(mult, "text-" + juce::String(n++), text);
    }

    juce::File(home).deleteRecursively();
    return 0;
}

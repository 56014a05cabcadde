// One plug-in instance in a process of its own, learning and writing bindings one after the
// other, for the test of instances in different processes sharing the user's controller map.
// It uses the HOME it inherits, so its map file is the one of the test that started it.
//
//   midimap_writer <first controller> <count> <first parameter> <ready file> <go file>
//
// Binding i is controller (first controller + i) to the parameter at (first parameter + i) in
// the processor's list, learned from a controller message in a block as a host delivers it,
// each followed by the editor timer's map work. The process writes the ready file when its
// instance exists and starts when the go file appears, so that the processes write at the same
// time. Exits 0 when every binding was written.
//
//   midimap_writer hold <milliseconds> <ready file>
//
// Holds the map's lock as an instance in the middle of its write does, for as long as given (an
// instance on a slow disk, or one stopped in a debugger), writing the ready file once it has it.

#include "core/PluginProcessor.h"
#include "io/FileLock.h"
#include "io/UserFolders.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
int holdTheLock(int milliseconds, const juce::File& ready)
{
    const auto map = mw::io::getMidiMapFile();
    map.getParentDirectory().createDirectory();
    const mw::io::ExclusiveFileLock lock(map, 10000);
    if (!lock.isLocked())
        return 1;
    ready.create();
    juce::Thread::sleep(milliseconds);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && juce::String(argv[1]) == "hold")
        return holdTheLock(juce::String(argv[2]).getIntValue(), juce::File(juce::String::fromUTF8(argv[3])));
    if (argc != 6)
    {
        std::fprintf(stderr,
                     "usage: midimap_writer <first controller> <count> <first parameter> <ready> <go>\n");
        return 2;
    }
    const int firstController = juce::String(argv[1]).getIntValue();
    const int count = juce::String(argv[2]).getIntValue();
    const int firstParameter = juce::String(argv[3]).getIntValue();
    const juce::File ready(juce::String::fromUTF8(argv[4]));
    const juce::File go(juce::String::fromUTF8(argv[5]));

    const juce::ScopedJuceInitialiser_GUI juce;
    mw::MottlewispAudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    const auto& parameters = processor.getParameters();
    if (firstParameter < 0 || firstParameter + count > parameters.size())
        return 2;

    ready.create();
    for (int waited = 0; !go.exists(); ++waited)
    {
        if (waited > 60000)
            return 3;
        juce::Thread::sleep(1);
    }

    juce::AudioBuffer<float> buffer(2, 64);
    for (int i = 0; i < count; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[firstParameter + i]);
        if (parameter == nullptr)
            return 2;
        processor.midiLearn.beginLearning(parameter->getParameterID());
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, firstController + i, 0), 0);
        buffer.clear();
        processor.processBlock(buffer, midi);
        processor.midiLearn.syncWithMapFile();
    }
    return processor.midiLearn.hasUnsavedChanges() ? 1 : 0;
}

/*
 * Checks the state blob the host saves and restores: a four-byte header word, a little-endian
 * length, the XML text on one line, and a trailing zero byte. blobFromText builds such blobs by
 * hand, so tests can feed crafted or broken text to setStateInformation and compare every
 * parameter before and after. A restore is expected to give defaults to parameters the blob leaves
 * out, keep unknown children and root properties, and clear the undo history. Any blob it rejects
 * must leave parameters, properties and history as they were.
 */
#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using mw::testing::findParameter;
using mw::testing::setParameter;
using mw::testing::valueOf;

namespace
{
// Writes the layout getStateInformation produces: header word, the text's length in UTF-8 bytes
// (not characters, which differ for non-ASCII ids), the text, then a zero byte; writeInt writes
// little-endian, as the layout test reads it back.
juce::MemoryBlock blobFromText(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    const auto utf8 = xmlText.toRawUTF8();
    const auto length = (int) xmlText.getNumBytesAsUTF8();
    out.writeInt(length);
    out.write(utf8, (size_t) length);
    out.writeByte(0);
    out.flush();
    return block;
}

// Records the undo history: a change made as the editor makes one, a gesture in a step of its
// own, and recorded.
void makeUndoableChange(mw::MottlewispAudioProcessor& p, const juce::String& id, float value)
{
    p.beginUndoStep();
    mw::setParameterValue(mw::testing::parameter(p, id), value);
    p.recordPendingChanges();
}

// Normalised values in parameter order, so two vectors compare equal only when every parameter
// matches.
std::vector<float> allValues(mw::MottlewispAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back(param->getValue());
    return v;
}

void expectAllDefaultsExcept(mw::MottlewispAudioProcessor& p, const juce::String& exceptId = {})
{
    for (auto* param : p.getParameters())
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*>(param);
        if (r->paramID == exceptId)
            continue;
        // Compared normalised, both sides taken from the same parameter, so the check covers every
        // kind of parameter alike.
        EXPECT_FLOAT_EQ(r->getValue(), r->getDefaultValue()) << r->paramID;
    }
}
} // namespace

TEST(HostState, BlobLayoutIsMagicLengthSingleLineXmlAndZeroByte)
{
    mw::MottlewispAudioProcessor p;
    juce::MemoryBlock blob;
    p.getStateInformation(blob);

    // Nine bytes are framing (four of header, four of length, one trailing zero); anything more
    // holds at least one byte of text.
    ASSERT_GT(blob.getSize(), 9u);
    const auto* bytes = static_cast<const char*>(blob.getData());
    EXPECT_EQ(juce::String(bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt(bytes + 4);
    // The stored length counts the text alone, so the size minus the nine framing bytes must equal
    // it exactly.
    EXPECT_EQ(length, blob.getSize() - 9);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8(bytes + 8, (int) length);
    // The declaration and the root are separated by a space rather than a line break, and the next
    // check rules out line breaks anywhere.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters"));
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    // A fresh state's child count; the round-trip test below expects one more once an unknown
    // child is kept.
    EXPECT_EQ(xml->getNumChildElements(), 232);
    auto* size = xml->getChildByAttribute("id", "grainSize0");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->getTagName(), "PARAM");
    // Stored in the parameter's own units, 80, not as a normalised value.
    EXPECT_DOUBLE_EQ(size->getDoubleAttribute("value"), 80.0);
}

TEST(HostState, FreshBlobIntoFreshInstanceGivesDefaultsAndClearsUndo)
{
    mw::MottlewispAudioProcessor source, target;
    juce::MemoryBlock blob;
    source.getStateInformation(blob);

    // Gives the target an undo step first, so the checks below show that restoring clears it.
    makeUndoableChange(target, "bandGain2", -12.0f);
    ASSERT_TRUE(target.undoManager.canUndo());

    target.setStateInformation(blob.getData(), (int) blob.getSize());
    expectAllDefaultsExcept(target);
    EXPECT_FALSE(target.undoManager.canUndo());
    EXPECT_FALSE(target.undoManager.canRedo());
}

// An edit the user made a moment before the host loads a project goes with the old project: it
// is no step of the new one, though the loaded project holds another value there.
TEST(HostState, AnEditNotYetRecordedWhenTheHostRestoresIsNoStep)
{
    mw::MottlewispAudioProcessor source, target;
    setParameter(source, "grainMix0", 0.8f);
    juce::MemoryBlock blob;
    source.getStateInformation(blob);

    // The edit is begun but recorded only after the restore; canUndo must still be false, so the
    // restore drops the pending change instead of letting it become a step, and the loaded 0.8
    // wins over 0.5.
    target.beginUndoStep();
    mw::setParameterValue(mw::testing::parameter(target, "grainMix0"), 0.5f);
    target.setStateInformation(blob.getData(), (int) blob.getSize());
    target.recordPendingChanges();
    EXPECT_FLOAT_EQ(valueOf(target, "grainMix0"), 0.8f);
    EXPECT_FALSE(target.canUndo());
}

TEST(HostState, ValuesRoundTripInTheirOwnUnits)
{
    mw::MottlewispAudioProcessor source, target;
    setParameter(source, "grainSize0", 250.0f);
    setParameter(source, "lfoShape2", 5.0f);
    setParameter(source, "gateOn3", 1.0f);
    setParameter(source, "masterOut", -7.5f);
    juce::MemoryBlock blob;
    source.getStateInformation(blob);

    // The framework's own binary reader accepts the blob, and each value comes back in its own
    // units.
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int) blob.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_DOUBLE_EQ(xml->getChildByAttribute("id", "grainSize0")->getDoubleAttribute("value"), 250.0);
    EXPECT_DOUBLE_EQ(xml->getChildByAttribute("id", "lfoShape2")->getDoubleAttribute("value"), 5.0);
    EXPECT_DOUBLE_EQ(xml->getChildByAttribute("id", "gateOn3")->getDoubleAttribute("value"), 1.0);

    target.setStateInformation(blob.getData(), (int) blob.getSize());
    // Every parameter must match after the round trip, not only the four that were set.
    EXPECT_EQ(allValues(target), allValues(source));
}

TEST(HostState, ParametersMissingFromTheBlobTakeTheirDefaults)
{
    mw::MottlewispAudioProcessor p;
    setParameter(p, "grainSize0", 500.0f);
    setParameter(p, "bandEnabled3", 0.0f);
    setParameter(p, "lfoDiv1", 7.0f);
    // Puts 500 for grainSize0 into the state tree, so the check at the end shows the restore
    // replaced that child's value with the default 80 instead of keeping it.
    p.parameters.copyState();

    const auto blob = blobFromText(R"(<?xml version="1.0" encoding="UTF-8"?> )"
                                   R"(<Parameters><PARAM id="bandGain1" value="-6"/></Parameters>)");
    p.setStateInformation(blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ(valueOf(p, "bandGain1"), -6.0f);
    expectAllDefaultsExcept(p, "bandGain1");

    // The restored tree now holds a value for every parameter.
    auto state = p.parameters.copyState();
    for (auto* param : p.getParameters())
    {
        auto child =
            state.getChildWithProperty("id", dynamic_cast<juce::RangedAudioParameter*>(param)->paramID);
        ASSERT_TRUE(child.isValid());
        EXPECT_TRUE(child.hasProperty("value"));
    }
    EXPECT_DOUBLE_EQ((double) state.getChildWithProperty("id", "grainSize0")["value"], 80.0);
}

TEST(HostState, AChildWithoutValueTakesTheDefault)
{
    mw::MottlewispAudioProcessor p;
    setParameter(p, "grainMix2", 0.7f);
    const auto blob = blobFromText(R"(<Parameters><PARAM id="grainMix2"/></Parameters>)");
    p.setStateInformation(blob.getData(), (int) blob.getSize());
    // The expected value is 0, neither the 0.7 set before nor a value the file gives.
    EXPECT_FLOAT_EQ(valueOf(p, "grainMix2"), 0.0f);
}

TEST(HostState, UnknownChildrenAndUiPropertiesSurviveARoundTrip)
{
    mw::MottlewispAudioProcessor p;
    // An id no parameter has, next to a known one, and two root attributes that are not
    // parameters.
    const auto blob = blobFromText(R"(<Parameters uiScale="1.5" uiLfoExpanded="0">)"
                                   R"(<PARAM id="someFutureParam" value="3.25"/>)"
                                   R"(<PARAM id="grainPitch1" value="7"/></Parameters>)");
    p.setStateInformation(blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ(valueOf(p, "grainPitch1"), 7.0f);
    EXPECT_DOUBLE_EQ((double) p.parameters.state["uiScale"], 1.5);
    EXPECT_EQ((int) p.parameters.state["uiLfoExpanded"], 0);

    juce::MemoryBlock again;
    p.getStateInformation(again);
    auto xml = juce::AudioProcessor::getXmlFromBinary(again.getData(), (int) again.getSize());
    ASSERT_NE(xml, nullptr);
    auto* unknown = xml->getChildByAttribute("id", "someFutureParam");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->getStringAttribute("value"), "3.25");
    EXPECT_EQ(xml->getStringAttribute("uiScale"), "1.5");
    // One more child than a fresh state's 232: the unknown one is written back.
    EXPECT_EQ(xml->getNumChildElements(), 233);
}

TEST(HostState, RootTagIsComparedWithoutCase)
{
    mw::MottlewispAudioProcessor p;
    const auto blob = blobFromText(R"(<PARAMETERS><PARAM id="bandGain1" value="-6"/></PARAMETERS>)");
    p.setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ(valueOf(p, "bandGain1"), -6.0f);
}

TEST(HostState, StoredLengthPastTheEndIsCutToTheBytesPresent)
{
    mw::MottlewispAudioProcessor p;
    auto blob = blobFromText(R"(<Parameters><PARAM id="bandGain1" value="-6"/></Parameters>)");
    // Claim a longer text than the blob holds: the complete document that is there counts.
    blob.removeSection(blob.getSize() - 1, 1);
    const juce::uint32 longer = 100000;
    blob.copyFrom(&longer, 4, 4);
    p.setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ(valueOf(p, "bandGain1"), -6.0f);
}

// Every malformed blob leaves parameters, UI properties and the undo history exactly as
// they were.
TEST(HostState, MalformedBlobsChangeNothing)
{
    // A good blob from this text would change bandGain1 and uiScale, so any partial read of a
    // broken case below would show.
    const juce::String good = R"(<Parameters uiScale="0.75"><PARAM id="bandGain1" value="-6"/></Parameters>)";
    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> make;
    };

    const std::vector<Case> cases{
        {"8 bytes",
         [&] {
             auto b = blobFromText(good);
             // Eight bytes: header and length, with no text.
             b.setSize(8);
             return b;
         }},
        {"3 bytes",
         [&] {
             auto b = blobFromText(good);
             // Shorter than the header word itself.
             b.setSize(3);
             return b;
         }},
        {"wrong magic",
         [&] {
             auto b = blobFromText(good);
             static_cast<char*>(b.getData())[0] = 'X';
             return b;
         }},
        {"zero length with XML after it",
         [&] {
             auto b = blobFromText(good);
             const juce::uint32 zero = 0;
             // Length zero although a whole document follows it; the blob is expected to change
             // nothing.
             b.copyFrom(&zero, 4, 4);
             return b;
         }},
        {"top bit set in the length",
         [&] {
             auto b = blobFromText(good);
             // Read as a signed int, this length is negative.
             const juce::uint32 negative = 0x80000010u;
             b.copyFrom(&negative, 4, 4);
             return b;
         }},
        {"length past the end of a truncated document",
         [&] {
             auto b = blobFromText(good);
             // Thirty bytes keep header, length and 22 bytes of text, cut mid-tag, while the
             // length still claims the whole document.
             b.setSize(30);
             return b;
         }},
        {"text that is not XML", [] { return blobFromText("this is not xml at all"); }},
        {"another root element",
         [] { return blobFromText(R"(<Preset><PARAM id="bandGain1" value="-6"/></Preset>)"); }},
        {"garbage bytes",
         [] {
             // A fixed seed makes the bytes the same on every run; the length 590 fits inside the
             // 600-byte blob after its 8-byte header.
             juce::MemoryBlock b(600);
             juce::Random r(1234);
             for (size_t i = 0; i < b.getSize(); ++i)
                 b[i] = (char) r.nextInt(256);
             const juce::uint32 magic = 0x21324356, length = 590;
             b.copyFrom(&magic, 0, 4);
             b.copyFrom(&length, 4, 4);
             return b;
         }},
        {"empty", [] { return juce::MemoryBlock(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mw::MottlewispAudioProcessor p;
        // Set before each case so the check after it can see whether a rejected blob touched the
        // tree's properties.
        p.parameters.state.setProperty("uiScale", 1.25, nullptr);
        makeUndoableChange(p, "grainSize1", 300.0f);
        const auto before = allValues(p);
        ASSERT_TRUE(p.undoManager.canUndo());

        const auto blob = c.make();
        p.setStateInformation(blob.getData(), (int) blob.getSize());

        EXPECT_EQ(allValues(p), before);
        EXPECT_DOUBLE_EQ((double) p.parameters.state["uiScale"], 1.25);
        EXPECT_TRUE(p.undoManager.canUndo());
    }

    mw::MottlewispAudioProcessor p;
    // A null pointer with a non-zero size must change nothing either: a fresh processor stays at
    // its defaults.
    p.setStateInformation(nullptr, 100);
    expectAllDefaultsExcept(p);
}

// Bytes that are not UTF-8 (a name typed in another encoding, a damaged project) are read as the
// framework reads text files, as Windows-1252, instead of swallowing the characters after them
// or, cut short at the end, leading the parser past the end of the text.
TEST(HostState, BytesThatAreNotUtf8ReadAsInTextFiles)
{
    mw::MottlewispAudioProcessor p;
    const std::string text =
        "<Parameters><PARAM id=\"caf\xE9\" value=\"1\"/><PARAM id=\"bandGain1\" value=\"-6\"/>"
        "</Parameters>";
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out(blob, false);
    out.writeInt(0x21324356);
    // The length counts bytes of the std::string, one byte for the character that is not UTF-8.
    out.writeInt((int) text.size());
    out.write(text.data(), text.size());
    out.writeByte(0);
    out.flush();
    p.setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ(valueOf(p, "bandGain1"), -6.0f);
    // The lone byte comes back as the two-byte UTF-8 sequence checked for here, and the PARAM
    // after it is still read.
    EXPECT_TRUE(
        p.parameters.state.getChildWithProperty("id", juce::String::fromUTF8("caf\xC3\xA9")).isValid());

    // A sequence cut short by the end of the text.
    const std::string cut = "<Parameters><PARAM id=\"bandGain1\" value=\"-3\"/></Parameters>\xF0";
    blob.reset();
    juce::MemoryOutputStream again(blob, false);
    again.writeInt(0x21324356);
    again.writeInt((int) cut.size());
    again.write(cut.data(), cut.size());
    // No zero byte is written, so the incomplete sequence is the very last byte of the blob.
    again.flush();
    p.setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ(valueOf(p, "bandGain1"), -3.0f);

    // Only a byte-order mark, at the very end of the host's memory (AddressSanitizer sees a
    // read beyond it).
    const unsigned char markOnly[] = {'V', 'C', '2', '!', 3, 0, 0, 0, 0xEF, 0xBB, 0xBF};
    juce::MemoryBlock exact(markOnly, sizeof(markOnly));
    p.setStateInformation(exact.getData(), (int) exact.getSize());
    // The -3 from the blob before stays, so this blob changed nothing.
    EXPECT_FLOAT_EQ(valueOf(p, "bandGain1"), -3.0f);
}

// "nan" and "inf" read as numbers; a parameter must never hold one. Such a value counts as
// missing: the parameter takes its default.
TEST(HostState, ValuesThatAreNoNumberTakeTheDefault)
{
    mw::MottlewispAudioProcessor p;
    setParameter(p, "grainSize1", 300.0f);
    setParameter(p, "bandGain2", -12.0f);
    // Both nan and -inf are tested, and a good entry beside them must still be applied.
    const auto blob = blobFromText(
        R"(<Parameters><PARAM id="grainSize1" value="nan"/>)"
        R"(<PARAM id="bandGain2" value="-inf"/><PARAM id="grainMix0" value="0.5"/></Parameters>)");
    p.setStateInformation(blob.getData(), (int) blob.getSize());
    for (const char* id : {"grainSize1", "bandGain2"})
    {
        auto* parameter = findParameter(p, id);
        // The 300 and -12 set before must not survive: each parameter is back at its default.
        EXPECT_FLOAT_EQ(parameter->getValue(), parameter->getDefaultValue()) << id;
    }
    EXPECT_FLOAT_EQ(valueOf(p, "grainMix0"), 0.5f);
}

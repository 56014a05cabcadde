// What the renderer believes of its inputs: a header's lengths no further than the file holds, and
// an input is never written over, whatever names it goes by.
#include "RenderToolRunner.h"

#include <algorithm>

using namespace mw::testing::render_tool;

namespace
{
constexpr int kFrames = 14400; // 0.3 s at 48 kHz
constexpr juce::uint32 kNoLength = 0xFFFFFFFF;

juce::File writeTone(const juce::File& file, bool aiff)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> audio(2, kFrames);
    mw::testing::fillSine(audio, 330.0, 48000.0, 0.0, 0.4f);
    std::unique_ptr<juce::AudioFormat> format;
    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(new juce::FileOutputStream(file), 48000.0, 2, 24, {}, 0));
    EXPECT_NE(writer, nullptr);
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer(audio, 0, kFrames);
    return file;
}

// The WAV file as RF64 writes it: its lengths in a ds64 chunk (the data's at byte 16 of the chunk),
// the 32-bit fields 0xFFFFFFFF.
void makeRf64(const juce::File& file)
{
    const auto bytes = bytesOf(file);
    const auto* data = static_cast<const char*>(bytes.getData());
    const auto chunk = [&](const char* name) {
        return (size_t) (std::search(data, data + bytes.getSize(), name, name + 4) - data);
    };
    const auto length = [&](size_t at) { return (size_t) juce::ByteOrder::littleEndianInt(data + at + 4); };
    const auto fmt = chunk("fmt "), audio = chunk("data");
    ASSERT_LT(audio, bytes.getSize());

    juce::MemoryOutputStream rf64;
    rf64.write("RF64", 4);
    rf64.writeInt(-1);
    rf64.write("WAVE", 4);
    rf64.write("ds64", 4);
    rf64.writeInt(28);
    rf64.writeInt64((juce::int64)(4 + 36 + 8 + length(fmt) + 8 + length(audio))); // the RF64 size
    rf64.writeInt64((juce::int64) length(audio));
    rf64.writeInt64(kFrames);
    rf64.writeInt(0); // no table
    rf64.write(data + fmt, 8 + length(fmt));
    rf64.write("data", 4);
    rf64.writeInt(-1);
    rf64.write(data + audio + 8, length(audio));
    ASSERT_TRUE(file.replaceWithData(rf64.getData(), rf64.getDataSize()));
}

// One length field of a header, rewritten: in the file's first chunk ("RIFF", "FORM") or in the
// chunk with that name, at a byte offset from the chunk's start.
struct Field
{
    const char* chunk;
    int offset;
    std::function<juce::uint32(juce::uint32)> value; // from the field's value as written
};

const auto noLength = [](juce::uint32) { return kNoLength; };
const auto zero = [](juce::uint32) { return (juce::uint32) 0; };
const auto tenTimes = [](juce::uint32 written) { return written * 10; };

void rewrite(const juce::File& file, const std::vector<Field>& fields, bool bigEndian)
{
    auto bytes = bytesOf(file);
    auto* data = static_cast<char*>(bytes.getData());
    for (const auto& field : fields)
    {
        const char* headerEnd = data + std::min<size_t>(256, bytes.getSize());
        const char* found = std::search((const char*) data, headerEnd, field.chunk, field.chunk + 4);
        ASSERT_NE(found, headerEnd) << field.chunk;
        const auto chunk = found - data;
        auto* at = reinterpret_cast<juce::uint8*>(data + chunk + field.offset);
        const auto written =
            bigEndian ? juce::ByteOrder::bigEndianInt(at) : juce::ByteOrder::littleEndianInt(at);
        const auto value = field.value(written);
        for (int i = 0; i < 4; ++i)
            at[bigEndian ? 3 - i : i] = (juce::uint8)(value >> (8 * i));
    }
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
}
} // namespace

// A recorder stopped before it finished leaves a length of 0 or 0xFFFFFFFF; a file cut off in
// copying claims more than it holds. Each renders what the file holds (and the tail), no more and
// no less, and a header not believed is named on standard error.
TEST(RenderInput, AHeaderIsBelievedNoFurtherThanTheFileHolds)
{
    struct Case
    {
        const char* what;
        bool aiff;
        std::vector<Field> fields;
        const char* note; // null: none
        bool rf64 = false;
    };
    const char* const unknown =
        "the header gives no length (a recording that was not finished?); rendering the "
        "0.30 s the file holds";
    const char* const claims = "the header claims 3.00 s of audio but the file holds only 0.30 s";
    const std::vector<Case> cases{
        {"WAV sizes of 0xFFFFFFFF", false, {{"RIFF", 4, noLength}, {"data", 4, noLength}}, unknown},
        {"a WAV data size of 0xFFFFFFFF", false, {{"data", 4, noLength}}, unknown},
        {"WAV sizes of 0", false, {{"RIFF", 4, zero}, {"data", 4, zero}}, unknown},
        {"a WAV data size of 0", false, {{"data", 4, zero}}, unknown},
        {"WAV sizes ten times the file's", false, {{"RIFF", 4, tenTimes}, {"data", 4, tenTimes}}, claims},
        {"an RF64 data length of 0", false, {{"ds64", 8, zero}, {"ds64", 16, zero}}, unknown, true},
        {"an RF64 data length ten times the file's", false, {{"ds64", 16, tenTimes}}, claims, true},
        {"AIFF lengths of 0xFFFFFFFF",
         true,
         {{"FORM", 4, noLength}, {"COMM", 10, noLength}, {"SSND", 4, noLength}},
         unknown},
        {"AIFF lengths of 0", true, {{"FORM", 4, zero}, {"COMM", 10, zero}, {"SSND", 4, zero}}, unknown},
        {"an AIFF frame count of 0 beside a sound data size", true, {{"COMM", 10, zero}}, nullptr},
        {"AIFF lengths ten times the file's", true, {{"COMM", 10, tenTimes}, {"SSND", 4, tenTimes}}, claims},
    };

    const juce::StringArray settings{"--seed", "5", "--tail", "0.25"};
    std::map<bool, juce::MemoryBlock> intact;
    for (const bool aiff : {false, true})
    {
        const auto in = writeTone(scratch(aiff ? "intact.aiff" : "intact.wav"), aiff);
        const auto out = scratch(aiff ? "intact-aiff.wav" : "intact-wav.wav");
        auto args = settings;
        args.addArray({in.getFullPathName(), out.getFullPathName()});
        const auto r = runRenderer(args);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(r.output.contains("note:")) << r.output;
        EXPECT_EQ(inspect(out).length, kFrames + 12000); // the input and the tail
        intact[aiff] = bytesOf(out);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto in = writeTone(scratch(c.aiff ? "damaged.aiff" : "damaged.wav"), c.aiff);
        if (c.rf64)
        {
            ASSERT_NO_FATAL_FAILURE(makeRf64(in));
        }
        ASSERT_NO_FATAL_FAILURE(rewrite(in, c.fields, c.aiff));
        const auto out = scratch("damaged-out.wav");
        auto args = settings;
        args.addArray({in.getFullPathName(), out.getFullPathName()});

        // Bounded in size and time: a render that believed 0xFFFFFFFF would run for hours.
        RenderProcess renderer(args, {32 << 20, false, {}});
        const auto r = renderer.finish(60);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(bytesOf(out), intact[c.aiff]);
        out.deleteFile();
        if (c.note != nullptr)
        {
            const auto notes = linesWith(r, c.note);
            EXPECT_EQ(notes.size(), 1) << r.output;
            for (const auto& note : notes)
                EXPECT_TRUE(note.startsWith("note: " + in.getFullPathName() + ": ")) << r.output;
        }
        else
            EXPECT_FALSE(r.output.contains("note:")) << r.output;
    }
}

// By the file, not by the path's text: a symbolic link to the input's folder, the input's own path
// or another spelling of it, a hard link, a symbolic link either way round. Refused before anything
// renders, in a batch and in a single render.
TEST(RenderInput, AnInputIsNeverWrittenOverUnderAnyName)
{
    const auto folder = scratch("in");
    const auto input = writeTone(folder.getChildFile("u.wav"), false);
    const auto original = bytesOf(input);
    const auto hardLink = folder.getChildFile("h.wav"), symbolicLink = folder.getChildFile("s.wav");
    ASSERT_EQ(::link(input.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE(input.createSymbolicLink(symbolicLink, false));
    const auto folderLink = scratch("link");
    ASSERT_TRUE(folder.createSymbolicLink(folderLink, false));
    const auto out = scratch("out");
    ASSERT_TRUE(out.createDirectory());
    ASSERT_EQ(
        ::link(input.getFullPathName().toRawUTF8(), out.getChildFile("u.wav").getFullPathName().toRawUTF8()),
        0);

    const auto path = [](const juce::File& file) { return file.getFullPathName(); };
    const std::vector<juce::StringArray> cases{
        {"--out-dir", path(folderLink), "--force", path(input)},
        {"--out-dir", path(out), "--force", path(input)},
        {path(input), path(input)},
        {path(input), path(folderLink.getChildFile("u.wav"))},
        {path(input), path(hardLink)},
        {path(input), path(symbolicLink)},
        {path(symbolicLink), path(input)},
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE(args.joinIntoString(" ").toStdString());
        const auto r = runRenderer(args);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(r.output.startsWith("mottlewisp-render: ")) << r.output;
        EXPECT_TRUE(r.output.contains(" would write over the input ")) << r.output;
        EXPECT_EQ(r.output.trimEnd().indexOfChar('\n'), -1) << "more than one line: " << r.output;
        EXPECT_EQ(bytesOf(input), original);
        EXPECT_EQ(filesIn(folder), 3);
        EXPECT_EQ(filesIn(out), 1);
    }
}

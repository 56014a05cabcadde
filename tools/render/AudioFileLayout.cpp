/*
 * Finds where the sample frames of a WAV, RF64, BW64, AIFF or AIFC file lie by walking its chunk
 * headers through a byte reader that refuses any read outside the stream. The length fields the
 * header gives are weighed against the bytes that are really there, and each field a reader would
 * misread is recorded as a Fix: an offset plus the bytes it should hold. readAudioFileLayout picks
 * the walk by the file's tags and rewinds the stream when done. withFixedHeader then wraps the
 * stream so every read sees the fixes laid over it, leaving the file itself unchanged.
 */
#include "AudioFileLayout.h"

#include <cstring>

namespace mw::render
{
namespace
{
// The length field a recorder writes before it knows the length (0 is the other one).
constexpr juce::uint32 kNoLength = 0xFFFFFFFF;

// Reads at byte offsets, never past the end of the stream.
class Bytes
{
public:
    explicit Bytes(juce::InputStream& streamToRead)
        : stream(streamToRead),
          size(streamToRead.getTotalLength())
    {
    }

    juce::int64 length() const { return size; }

    // The buffer starts zeroed, and a read that falls short fails, so a tag cut off at the end of
    // the file never matches.
    bool has(juce::int64 at, const char* tag)
    {
        char found[4] = {};
        return read(at, found, 4) && std::memcmp(found, tag, 4) == 0;
    }

    std::optional<juce::uint32> le32(juce::int64 at) { return number<juce::uint32>(at, false); }
    std::optional<juce::uint32> be32(juce::int64 at) { return number<juce::uint32>(at, true); }
    std::optional<juce::uint16> le16(juce::int64 at) { return number<juce::uint16>(at, false); }
    std::optional<juce::uint16> be16(juce::int64 at) { return number<juce::uint16>(at, true); }
    std::optional<juce::uint64> le64(juce::int64 at) { return number<juce::uint64>(at, false); }

private:
    bool read(juce::int64 at, void* into, int count)
    {
        // Fails on a negative offset, on a range that runs past the length taken at construction,
        // or on a failed seek or short read.
        return at >= 0 && at + count <= size && stream.setPosition(at) && stream.read(into, count) == count;
    }

    template <typename Number>
    std::optional<Number> number(juce::int64 at, bool bigEndian)
    {
        juce::uint8 bytes[sizeof(Number)] = {};
        if (!read(at, bytes, (int) sizeof(Number)))
            return std::nullopt;
        Number value = 0;
        // Byte i carries weight 8*i; big-endian takes the bytes from the other end, so bytes 01 02
        // read as 0x0201 little-endian and 0x0102 big-endian.
        for (size_t i = 0; i < sizeof(Number); ++i)
            value |= (Number) ((Number) bytes[bigEndian ? sizeof(Number) - 1 - i : i] << (8 * i));
        return value;
    }

    juce::InputStream& stream;
    juce::int64 size;
};

// The reverse of Bytes::number: value is cut to sizeof(Number) bytes, so a uint32 little-endian
// fix of 256 holds 00 01 00 00.
template <typename Number>
AudioFileLayout::Fix fieldFix(juce::int64 offset, juce::uint64 value, bool bigEndian)
{
    juce::MemoryBlock bytes(sizeof(Number));
    for (size_t i = 0; i < sizeof(Number); ++i)
        bytes[bigEndian ? sizeof(Number) - 1 - i : i] = (char) ((value >> (8 * i)) & 0xff);
    return {offset, std::move(bytes)};
}

// A length field's bytes, or none when it gives no length: 0xFFFFFFFF, or 0 with data after it.
std::optional<juce::uint64> givenLength(juce::uint64 field, juce::uint64 noLength, juce::int64 bytesAfter)
{
    // A 0 with no data after it is a true empty length and is kept; the same 0 with bytes
    // following is taken as a length never written.
    if (field == noLength || (field == 0 && bytesAfter > 0))
        return std::nullopt;
    return field;
}

std::optional<AudioFileLayout> wavData(Bytes& file, juce::int64 header, bool rf64,
                                       std::optional<juce::int64> ds64, int frameBytes)
{
    const auto sizeField = file.le32(header + 4);
    // frameBytes stays 0 when no usable fmt chunk came before the data chunk, and the frames could
    // not be counted.
    if (frameBytes <= 0 || !sizeField)
        return std::nullopt;

    AudioFileLayout layout;
    // header is the data chunk's own offset: its size field sits at +4 and the first frame at +8.
    layout.dataStart = header + 8;
    layout.frameBytes = frameBytes;
    const auto available = file.length() - layout.dataStart;

    // An RF64 file keeps the lengths in its ds64 chunk, the 32-bit fields saying 0xFFFFFFFF.
    const bool longSizes = rf64 && ds64.has_value();
    // The ds64 body holds the RIFF size at offset 0 and the data size at offset 8; in that case
    // the 64-bit marker for no length is all ones.
    const auto claimed = longSizes
                             ? givenLength(file.le64(*ds64 + 8).value_or(0), ~(juce::uint64) 0, available)
                             : givenLength(*sizeField, kNoLength, available);

    auto heldBytes = (juce::uint64) available;
    if (claimed)
        heldBytes = std::min(heldBytes, *claimed);
    // The 32-bit size is kept below 0xFFFFFFFF, so a rewritten field can never read as the
    // no-length marker.
    if (!longSizes)
        heldBytes = std::min<juce::uint64>(heldBytes, kNoLength - 1);
    // Only whole frames count: with 10000 bytes available, no length given and 4-byte frames,
    // framesHeld is 2500 and the fix writes 10000 back.
    layout.framesHeld = (juce::int64)(heldBytes / (juce::uint64) frameBytes);
    if (claimed)
        layout.framesClaimed = (juce::int64)(*claimed / (juce::uint64) frameBytes);

    const auto dataBytes = (juce::uint64) layout.framesHeld * (juce::uint64) frameBytes;
    // A header that claims no more than the file holds is left alone; the fix writes only whole
    // frames, so a trailing partial frame is dropped from the length.
    if (!claimed || layout.claimsMoreThanHeld())
        layout.fixes.push_back(longSizes ? fieldFix<juce::uint64>(*ds64 + 8, dataBytes, false)
                                         : fieldFix<juce::uint32>(header + 4, dataBytes, false));

    // Chunks are looked for only inside the RIFF size, which an unfinished file leaves short.
    const auto dataEnd = (juce::uint64) layout.dataStart + dataBytes;
    // The RIFF size counts from byte 8, so the chunk ends 8 bytes past its value; the rewritten
    // value is dataEnd minus those 8.
    const auto riffEnd =
        longSizes ? file.le64(*ds64).value_or(0) + 8 : (juce::uint64) file.le32(4).value_or(0) + 8;
    if (riffEnd < dataEnd)
        layout.fixes.push_back(
            longSizes ? fieldFix<juce::uint64>(*ds64, dataEnd - 8, false)
                      : fieldFix<juce::uint32>(4, std::min<juce::uint64>(dataEnd - 8, kNoLength - 1), false));
    return layout;
}

std::optional<AudioFileLayout> readWav(Bytes& file, bool rf64)
{
    std::optional<juce::int64> ds64;
    int frameBytes = 0;
    // The walk starts after the 12-byte RIFF header and WAVE tag, and needs a full 8-byte chunk
    // header, which makes the size read always succeed. ds64 and fmt count only when they come
    // before data, where the walk stops.
    for (juce::int64 position = 12; position + 8 <= file.length();)
    {
        const auto size = *file.le32(position + 4);
        const auto body = position + 8;
        if (file.has(position, "data"))
            return wavData(file, position, rf64, ds64, frameBytes);
        // A ds64 chunk is used only in an RF64 or BW64 file and only when it is long enough to
        // hold both 64-bit sizes.
        if (file.has(position, "ds64") && rf64 && size >= 28)
            ds64 = body;
        else if (file.has(position, "fmt ") && size >= 16)
        {
            // As the framework's reader counts a frame: channels times bits, in whole bytes.
            const auto channels = file.le16(body + 2).value_or(0), bits = file.le16(body + 14).value_or(0);
            // Channels sit at body+2 and bits at body+14; 2 channels of 24 bits make 6-byte
            // frames.
            frameBytes = (int) channels * (int) bits / 8;
        }
        // A chunk of odd size is followed by one pad byte, which the next chunk header comes
        // after.
        position = body + (juce::int64) size + (juce::int64)(size & 1);
    }
    return std::nullopt;
}

// Where an AIFF's common chunk and sound data chunk start.
struct AiffChunks
{
    // The offsets of the chunks' headers (their tags), not of their bodies.
    juce::int64 comm = 0, ssnd = 0;
};

std::optional<AiffChunks> findAiffChunks(Bytes& file)
{
    std::optional<juce::int64> comm, ssnd;
    // The walk stops once both chunks are found, reading sizes big-endian as AIFF stores them.
    for (juce::int64 position = 12; position + 8 <= file.length() && !(comm && ssnd);)
    {
        const auto size = *file.be32(position + 4);
        if (file.has(position, "COMM") && size >= 18)
            comm = position;
        else if (file.has(position, "SSND") && size >= 8)
            ssnd = position;
        else if (file.has(position, "SSND"))
        {
            // A sound data chunk without a length runs to the end of the file: nothing after it.
            ssnd = position;
            // If COMM has not been found before this SSND, the file is rejected.
            break;
        }
        position += 8 + (juce::int64) size + (juce::int64)(size & 1);
    }
    if (!comm || !ssnd)
        return std::nullopt;
    return AiffChunks{*comm, *ssnd};
}

// Sets the frames the header claims and the frames the file holds; returns whether the frame
// count and the sound data chunk's size both give a length.
bool readAiffLengths(Bytes& file, const AiffChunks& chunks, juce::uint32 offset, AudioFileLayout& layout)
{
    // COMM's body holds channels (2 bytes) and then the frame count, hence offset 10.
    const auto commFrames = file.be32(chunks.comm + 10).value_or(0);
    const auto ssndSize = file.be32(chunks.ssnd + 4).value_or(0);
    const auto available = file.length() - layout.dataStart;

    // Two lengths, the frame count and the sound data chunk's size: a reader believes the shorter.
    const auto framesByCount = givenLength(commFrames, kNoLength, available / layout.frameBytes);
    auto framesBySize = givenLength(ssndSize, kNoLength, available);
    if (framesBySize)
        framesBySize =
            *framesBySize > 8 + offset ? (*framesBySize - 8 - offset) / (juce::uint64) layout.frameBytes : 0;
    if (framesByCount || framesBySize)
        layout.framesClaimed = (juce::int64) std::min(framesByCount.value_or(~(juce::uint64) 0),
                                                      framesBySize.value_or(~(juce::uint64) 0));

    // The most frames whose SSND size, 8 + offset + data, still fits below 0xFFFFFFFF, so the
    // rewritten size never reads as the no-length marker.
    const auto lastCountable =
        std::max<juce::int64>(0, (juce::int64) kNoLength - 1 - 8 - offset) / layout.frameBytes;
    // Held frames are capped by what is available, by that limit and by any claim.
    layout.framesHeld = std::min(available / layout.frameBytes, lastCountable);
    if (layout.framesClaimed)
        layout.framesHeld = std::min(layout.framesHeld, *layout.framesClaimed);
    return framesByCount && framesBySize;
}

// The header fields a reader needs changed to read exactly the frames held.
void addAiffFixes(Bytes& file, const AiffChunks& chunks, juce::uint32 offset, bool lengthsGiven,
                  AudioFileLayout& layout)
{
    const auto dataBytes = (juce::uint64) layout.framesHeld * (juce::uint64) layout.frameBytes;
    // Both fields are rewritten together, so the count and the size agree on framesHeld.
    if (!lengthsGiven || layout.claimsMoreThanHeld())
    {
        layout.fixes.push_back(
            fieldFix<juce::uint32>(chunks.comm + 10, (juce::uint64) layout.framesHeld, true));
        layout.fixes.push_back(fieldFix<juce::uint32>(chunks.ssnd + 4, 8 + offset + dataBytes, true));
    }

    // The framework's reader takes the FORM size as a signed number, and looks for chunks only
    // inside it.
    const auto formSize = file.be32(4).value_or(0);
    const auto dataEnd = (juce::uint64) layout.dataStart + dataBytes;
    // Rewritten when it would read as negative or ends before the sample data does, capped at the
    // largest positive value.
    if (formSize > 0x7fffffff || formSize + 8ull < dataEnd)
        layout.fixes.push_back(
            fieldFix<juce::uint32>(4, std::min<juce::uint64>(dataEnd - 8, 0x7fffffff), true));
}

std::optional<AudioFileLayout> readAiff(Bytes& file)
{
    const auto chunks = findAiffChunks(file);
    if (!chunks)
        return std::nullopt;

    // COMM's body: channels at +8, frame count at +10, bits at +14; SSND's data offset follows its
    // size at +8.
    const auto channels = file.be16(chunks->comm + 8).value_or(0),
               bits = file.be16(chunks->comm + 14).value_or(0);
    const auto offset = file.be32(chunks->ssnd + 8).value_or(0);

    AudioFileLayout layout;
    layout.aiff = true;
    layout.frameBytes = (int) (((juce::uint32) channels * bits) >> 3);
    // Frames begin after SSND's 8-byte header, its offset and block size fields (8 more), and the
    // offset's own padding.
    layout.dataStart = chunks->ssnd + 16 + (juce::int64) offset;
    // Rejected when frames cannot be counted or when the data would start beyond the end of the
    // file.
    if (layout.frameBytes <= 0 || layout.dataStart > file.length())
        return std::nullopt;
    const bool lengthsGiven = readAiffLengths(file, *chunks, offset, layout);
    addAiffFixes(file, *chunks, offset, lengthsGiven, layout);
    return layout;
}

class FixedHeaderStream : public juce::InputStream
{
public:
    FixedHeaderStream(std::unique_ptr<juce::InputStream> sourceToRead,
                      std::vector<AudioFileLayout::Fix> fixesToApply)
        : source(std::move(sourceToRead)),
          fixes(std::move(fixesToApply))
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 position) override { return source->setPosition(position); }

    // Seeking and length pass straight through; only the bytes a read returns are patched.
    int read(void* destination, int maxBytes) override
    {
        // The position is taken before reading, to map each fix's file offset onto the destination
        // buffer.
        const auto start = source->getPosition();
        const int got = source->read(destination, maxBytes);
        for (const auto& fix : fixes)
            for (size_t i = 0; i < fix.bytes.getSize(); ++i)
            {
                // A fix byte lands in the buffer only if it falls inside the bytes actually read:
                // a 4-byte fix at offset 4 and a read of 10 bytes from offset 2 replace
                // destination[2] to destination[5].
                const auto at = fix.offset + (juce::int64) i - start;
                if (at >= 0 && at < got)
                    static_cast<char*>(destination)[at] = fix.bytes[i];
            }
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<AudioFileLayout::Fix> fixes;
};
} // namespace

std::optional<AudioFileLayout> readAudioFileLayout(juce::InputStream& stream)
{
    Bytes file(stream);
    std::optional<AudioFileLayout> layout;
    // RF64 and BW64 share the RIFF layout but keep long sizes in ds64, so every tag but RIFF sets
    // rf64.
    if ((file.has(0, "RIFF") || file.has(0, "RF64") || file.has(0, "BW64")) && file.has(8, "WAVE"))
        layout = readWav(file, !file.has(0, "RIFF"));
    else if (file.has(0, "FORM") && (file.has(8, "AIFF") || file.has(8, "AIFC")))
        layout = readAiff(file);
    // Rewound so that the caller's reader starts from the beginning, whether or not a layout was
    // found.
    stream.setPosition(0);
    return layout;
}

std::unique_ptr<juce::InputStream> withFixedHeader(std::unique_ptr<juce::InputStream> stream,
                                                   const AudioFileLayout& layout)
{
    // With nothing to fix, the caller gets its own stream back, unwrapped.
    if (layout.fixes.empty())
        return stream;
    return std::make_unique<FixedHeaderStream>(std::move(stream), layout.fixes);
}
} // namespace mw::render

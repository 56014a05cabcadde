#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace mw::render
{
// Where the sample frames of a WAV or AIFF file lie and how many the file really holds, found by
// walking its chunks. What the header claims is kept apart from what is there: a recorder stopped
// before it finished leaves a length of 0 or 0xFFFFFFFF, and a file cut off in copying claims
// more than it holds.
struct AudioFileLayout
{
    bool aiff = false;
    juce::int64 dataStart = 0; // the first frame's byte offset
    int frameBytes = 0;
    // Whole frames from dataStart to the end of the sample data, or of the file when the header
    // gives no length or a longer one.
    juce::int64 framesHeld = 0;
    // The header's length in frames; none when it gives none.
    std::optional<juce::int64> framesClaimed;

    // Header fields rewritten to say what the file holds, for readers that believe the header.
    struct Fix
    {
        juce::int64 offset;
        juce::MemoryBlock bytes;
    };
    std::vector<Fix> fixes;

    bool claimsMoreThanHeld() const { return framesClaimed && *framesClaimed > framesHeld; }
    // Whether the header gives exactly the frames the file holds.
    bool isComplete() const { return framesClaimed && *framesClaimed == framesHeld; }
};

// None when the stream is not a WAV or AIFF file whose format and sample data chunks lie inside it.
std::optional<AudioFileLayout> readAudioFileLayout(juce::InputStream& stream);

// The stream read with the layout's fixes laid over its header.
std::unique_ptr<juce::InputStream> withFixedHeader(std::unique_ptr<juce::InputStream> stream,
                                                   const AudioFileLayout& layout);
} // namespace mw::render

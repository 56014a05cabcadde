/*
 * Moves samples through a single-producer, single-consumer ring whose storage the caller owns and
 * whose read and write positions the AbstractFifo keeps.
 */
#include "engine/AnalysisFeed.h"

#include <algorithm>

namespace mw
{
int pushAnalysisSamples(juce::AbstractFifo& fifo, float* storage, const float* samples,
                        int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0;

    int start1, size1, start2, size2;
    // The free space may wrap past the end of storage, which gives two runs. When the ring is
    // nearly full, size1 + size2 is less than numSamples and the rest is dropped.
    fifo.prepareToWrite(numSamples, start1, size1, start2, size2);
    if (size1 > 0)
        std::copy(samples, samples + size1, storage + start1);
    if (size2 > 0)
        std::copy(samples + size1, samples + size1 + size2, storage + start2);
    // Publishing the new write index after the copy makes the samples visible to the reader.
    fifo.finishedWrite(size1 + size2);
    return size1 + size2;
}

bool popAnalysisFrame(juce::AbstractFifo& fifo, const float* storage, float* frame) noexcept
{
    if (fifo.getNumReady() < kAnalysisFrameSize)
        return false;

    int start1, size1, start2, size2;
    fifo.prepareToRead(kAnalysisFrameSize, start1, size1, start2, size2);
    // Both runs together fill the frame. size2 is 0 when the frame does not wrap.
    std::copy(storage + start1, storage + start1 + size1, frame);
    std::copy(storage + start2, storage + start2 + size2, frame + size1);
    fifo.finishedRead(size1 + size2);
    return true;
}
} // namespace mw

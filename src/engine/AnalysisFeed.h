#pragma once

#include <juce_core/juce_core.h>

namespace mw
{
// The spectrum feed from the audio thread to the editor: one producer, one consumer,
// synchronised only by the FIFO's two indices. The producer never waits; what does not fit
// is dropped. The consumer takes whole frames only.
inline constexpr int kAnalysisFifoSize = 4096;
inline constexpr int kAnalysisFrameSize = 2048;

// Audio thread: appends up to numSamples samples (as many as fit) and returns how many.
int pushAnalysisSamples(juce::AbstractFifo& fifo, float* storage, const float* samples,
                        int numSamples) noexcept;

// Message thread: copies the oldest frame into frame (kAnalysisFrameSize floats) and
// releases it. Returns false, taking nothing, while fewer samples are ready.
bool popAnalysisFrame(juce::AbstractFifo& fifo, const float* storage, float* frame) noexcept;
} // namespace mw

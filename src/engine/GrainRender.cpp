// The grain engine's audio: the stretch recorded into the capture ring, and each grain the clock
// decided rendered over its run of samples by the grain kernel, its window phases and read
// positions the very sums the reference reaches (StepRuns.h).
#include "engine/GrainEngine.h"

#include "engine/StepRuns.h"

#include <algorithm>
#include <cmath>

namespace mw
{
void GrainEngine::listen(const float* input, int numSamples, const GrainBlock& block) noexcept
{
    if (numSamples <= 0)
        return;
    // Where no grain's estimated taps come near what the stretch writes, no grain's exact ones do
    // either (the estimate's margin covers the rounding): render need not check each grain again.
    const bool anyReadsAhead = clockRecording && anyGrainMayReadAhead(numSamples);
    if (clockRecording)
        record(input, numSamples, anyReadsAhead);
    render(block, numSamples, clockWriteStart, anyReadsAhead);
}

bool GrainEngine::mayReadAhead(float lowest, float highest, int start, int numSamples,
                               int writeStart) noexcept
{
    // Could a tap, anywhere in [lowest, highest] give or take the four-tap spread and the rounding
    // of a negative position, read a ring sample that the block writes after sample start?
    const int laterWrites = numSamples - start - 1;
    if (laterWrites <= 0)
        return false;
    if (!(highest - lowest < (float) kCaptureLength))
        return true;
    const long long first = (long long) std::floor(lowest) - 2;
    const long long span = (long long) std::floor(highest) + 3 - first + 1;
    const long long firstLater = (long long) writeStart + start + 1;
    // Mostly within a ring's length either side: an addition or a subtraction, not two
    // divisions.
    long long offset = first - firstLater;
    if (offset < 0 && offset >= -kCaptureLength)
        offset += kCaptureLength;
    else if (offset >= kCaptureLength && offset < 2LL * kCaptureLength)
        offset -= kCaptureLength;
    else if (offset < 0 || offset >= kCaptureLength)
        offset = (offset % kCaptureLength + kCaptureLength) % kCaptureLength;
    return span >= kCaptureLength || offset < laterWrites || offset + span - 1 >= kCaptureLength;
}

bool GrainEngine::anyGrainMayReadAhead(int numSamples) const noexcept
{
    // Before the exact read positions are known: each grain's range estimated from its first
    // position and step, widened by what the rounding of count additions can add up to.
    for (int l = 0; l < lifeCount; ++l)
    {
        const auto& life = work->lives[(size_t) l];
        const auto [lowest, highest] = life.estimatedPositions();
        const float magnitude = std::max(std::abs(lowest), std::abs(highest));
        const float margin = (float) life.count * magnitude * 1.2e-7f + 4.0f;
        if (mayReadAhead(lowest - margin, highest + margin, life.start, numSamples, clockWriteStart))
            return true;
    }
    return false;
}

void GrainEngine::record(const float* input, int numSamples, bool keepOverwritten) noexcept
{
    float* ring = ringStorage.data() + 1;
    const int first = std::min(numSamples, kCaptureLength - writePosition);
    if (keepOverwritten)
    {
        std::copy_n(ring + writePosition, first, work->overwritten.begin());
        std::copy_n(ring, numSamples - first, work->overwritten.begin() + first);
    }
    std::copy_n(input, first, ring + writePosition);
    std::copy_n(input + first, numSamples - first, ring);
    // The mirrored ends, so the four taps around any index never need wrapping; only a stretch
    // that wrote the ring's first three or last sample changes them (reading them otherwise
    // would fetch two lines from far away for nothing).
    if (writePosition < 3 || writePosition + numSamples >= kCaptureLength)
    {
        ring[-1] = ring[kCaptureLength - 1];
        for (int k = 0; k < 3; ++k)
            ring[kCaptureLength + k] = ring[k];
    }
    writePosition = (writePosition + numSamples) % kCaptureLength;
}

void GrainEngine::prefetchRing(std::ptrdiff_t firstIndex, std::ptrdiff_t lastIndex) const noexcept
{
    const float* storage = ringStorage.data();
    const std::ptrdiff_t lo = std::max<std::ptrdiff_t>(firstIndex, 0);
    const std::ptrdiff_t hi = std::min<std::ptrdiff_t>(lastIndex, kCaptureLength + 3);
    if (lo <= hi)
        prefetchLines(storage + lo, storage + hi);
}

void GrainEngine::prefetchGrain(const Life& life) const noexcept
{
    // The taps' range estimated from the first position and the step. A grain that wraps around
    // the ring or spans much of it is left to the kernel.
    const auto [lowest, highest] = life.estimatedPositions();
    if (!(lowest >= 0.0f && highest < (float) kCaptureLength && highest - lowest < 16384.0f))
        return;
    // Storage index = ring index + 1; the taps reach one before and two after.
    prefetchRing((std::ptrdiff_t) lowest - 1, (std::ptrdiff_t) highest + 4);
}

void GrainEngine::prefetchStretch(int numSamples) const noexcept
{
    // A session of many instances keeps little of its rings in the caches from one block to the
    // next: the lines the stretch will write and those its grains will read are asked for ahead
    // of the work, to arrive while the band filters run.
    if (ringStorage.empty() || numSamples <= 0)
        return;
    if (clockRecording)
    {
        const std::ptrdiff_t start = clockWriteStart + 1;
        const std::ptrdiff_t end = std::min<std::ptrdiff_t>(start + numSamples, kCaptureLength + 1);
        prefetchRing(start, end - 1);
        if (start + numSamples > end)
            prefetchRing(1, start + numSamples - end);
    }
    for (int l = 0; l < lifeCount; ++l)
        prefetchGrain(work->lives[(size_t) l]);
}

void GrainEngine::render(const GrainBlock& block, int numSamples, int writeStart,
                         bool checkReadAhead) noexcept
{
    auto& sum = work->sum;
    std::fill_n(sum.begin(), numSamples, 0.0f);
    if (ringStorage.empty())
        return;

    // Grains are added in slot order, as the reference sums them; a slot's grains
    // follow one another in time. The lives come mostly in slot order already (the grains that
    // were sounding first), so a stable insertion sort has little to do. (A counting sort spends
    // more on its table in memory than on the sorting.)
    const auto& lives = work->lives;
    std::array<int, Work::kMaxLives> order;
    for (int l = 0; l < lifeCount; ++l)
    {
        const int slot = lives[(size_t) l].slot;
        int k = l;
        for (; k > 0 && lives[(size_t) order[(size_t) k - 1]].slot > slot; --k)
            order[(size_t) k] = order[(size_t) k - 1];
        order[(size_t) k] = l;
    }

    const float* ring = ringStorage.data() + 1;
    for (int o = 0; o < lifeCount; ++o)
    {
        const auto& life = lives[(size_t) order[(size_t) o]];
        const int count = life.count;
        const Voice& v = life.voice;
        int phaseRunCount = 0, positionRunCount = 0;
        const float nextPhase = describeSteps(v.phase, v.phaseIncrement, count, phaseRuns, phaseRunCount);
        const float nextPosition = describeSteps(v.position, v.step, count, positionRuns, positionRunCount);

        // The first and last positions, as the kernel makes them.
        const ValueRun& lastRun = positionRuns[positionRunCount - 1];
        const float lastPosition = lastRun.start + (float) (count - 1 - lastRun.begin) * lastRun.step;
        const float lowest = std::min(v.position, lastPosition);
        const float highest = std::max(v.position, lastPosition);
        const bool readsAhead =
            checkReadAhead && mayReadAhead(lowest, highest, life.start, numSamples, writeStart);

        GrainRenderJob job{};
        job.phaseRuns = phaseRuns;
        job.positionRuns = positionRuns;
        job.count = count;
        job.insideRing = lowest >= 0.0f && highest < (float) kCaptureLength;
        job.amplitude = v.amplitude;
        job.ring = ring;
        job.ringLength = kCaptureLength;
        job.driveGain = block.driveGain.data() + life.start;
        job.foldDepth = block.foldDepth.data() + life.start;
        job.driven = block.driven;
        job.folded = block.folded;
        job.sum = sum.data() + life.start;
        job.overwritten = readsAhead ? work->overwritten.data() : nullptr;
        job.writeStart = writeStart;
        job.blockLength = numSamples;
        job.firstSample = life.start;
        kernels->renderGrain(job);

        // The grain that holds its slot past this block carries on from here.
        const bool last = o + 1 == lifeCount || lives[(size_t) order[(size_t) o + 1]].slot != life.slot;
        if (last && (activeMask >> life.slot & 1u) != 0)
        {
            voices[(size_t) life.slot].phase = nextPhase;
            voices[(size_t) life.slot].position = nextPosition;
        }
    }
}
} // namespace mw

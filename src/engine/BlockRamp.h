#pragma once

namespace mw
{
// A value read once per block (a gain, the master mix) that moves without steps. A host that
// automates it delivers one value per block; applied as it comes, a gain would jump at every
// block boundary, which is heard as zipper noise. In a block where the value changed it runs in
// a straight line, sample by sample, from the value the last block ended on to the new one,
// which it reaches exactly on the block's last sample; in a block where it holds it is that one
// value throughout, applied as the callers always apply a constant.
class BlockRamp
{
public:
    // After a prepare nothing has played: the first block takes its value at once.
    void reset() noexcept
    {
        started = false;
        moving = false;
    }

    // Starts a block of numSamples samples whose value is target; true when it moves in this
    // block. A block of no samples ends on nothing: the next block starts from where the last
    // one that had samples ended.
    bool begin(float target, int numSamples) noexcept
    {
        if (numSamples <= 0)
        {
            moving = false;
            return false;
        }
        from = started ? current : target;
        current = target;
        started = true;
        moving = from != target;
        if (moving)
        {
            length = numSamples;
            perSample = 1.0f / (float) numSamples;
        }
        return moving;
    }

    bool moves() const noexcept { return moving; }
    // The block's value, reached on its last sample.
    float target() const noexcept { return current; }

    // The value at sample k of a moving block: the target plus the distance still to go, which is
    // exactly 0 on the last sample (a target of 0 gives true silence there) and falls by the same
    // amount, a block's change over its length, from one sample to the next.
    float at(int k) const noexcept
    {
        return current + (from - current) * ((float) (length - 1 - k) * perSample);
    }

    // Samples offset to offset + count - 1 of a moving block.
    void fill(float* values, int offset, int count) const noexcept
    {
        for (int i = 0; i < count; ++i)
            values[i] = at(offset + i);
    }
    void applyTo(float* samples, int offset, int count) const noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] *= at(offset + i);
    }

private:
    float from = 0.0f, current = 0.0f, perSample = 1.0f;
    int length = 1;
    bool started = false, moving = false;
};
} // namespace mw

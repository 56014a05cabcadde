#pragma once

// The band filter kernels: the filter's controls and the coefficients of the framework's
// state-variable filter per sample, and the filters of up to four bands and both channels run
// side by side as one bank. A template
// on a vector set V, instantiated by VectorKernels.h; see there for the rules every kernel keeps.
#include "engine/EngineKernels.h"
#include "engine/kernels/VectorMath.h"

namespace mw
{
template <typename V>
struct FilterKernels
{
    // One vector at a time: the coefficients are mostly divisions, the bank has its own lanes.
    using M = simd::VectorMath<V>;
    using VF = typename V::F;
    using D = typename V::D;

    // tan(x) in double precision for 0 <= x < pi / 2, with the rational approximation and the
    // three-part pi / 4 of the Cephes library: within a few parts in 1e16, so rounding the result
    // to single precision almost always gives what rounding the library's tan gives.
    static D tangent(D x) noexcept
    {
        const D quarterPi = V::dset(7.85398163397448309616e-1);
        // Above pi / 4, tan(x) = -1 / tan(x - pi / 2).
        const D upper = V::dless(quarterPi, x);
        const D y = V::dselect(upper, V::dset(2.0), V::dset(0.0));
        D z = x - y * 7.853981554508209228515625e-1;
        z = z - y * 7.94662735614792836714e-9;
        z = z - y * 3.06161699786838294307e-17;
        const D zz = z * z;
        D p = V::dset(-1.30936939181383777646e4);
        p = p * zz + 1.15351664838587416140e6;
        p = p * zz - 1.79565251976484877988e7;
        D q = zz + 1.36812963470692954678e4;
        q = q * zz - 1.32089234440210967447e6;
        q = q * zz + 2.50083801823357915839e7;
        q = q * zz - 5.38695755929454629881e7;
        // tan(z) = z (q + z^2 p) / q, and above pi / 4 its negative reciprocal: one division.
        const D n = z * (q + zz * p);
        return V::dselect(upper, V::dset(0.0) - q, n) / V::dselect(upper, n, q);
    }

    // std::min(a, b) is V::min(b, a), and bandQualityForWidth's limitTo a select and a min
    // (docs/engine.md, "Operand order").
    static void filterControls(float* centres, const float* widths, int count, float highestCentre,
                               float* resonance) noexcept
    {
        const VF highest = V::set(highestCentre), lowestQ = V::set(0.5f), highestQ = V::set(100.0f);
        M::forEachVectorInlined(
            count, [&](int i, int used) __attribute__((always_inline)) {
                M::storePart(centres + i, V::min(highest, M::loadPart(centres + i, used)), used);
                // Unused lanes compute with a harmless width.
                const VF q = 50.0f / M::loadPart(widths + i, used, 50.0f);
                M::storePart(resonance + i, M::select(V::less(q, lowestQ), lowestQ, V::min(q, highestQ)),
                             used);
            });
    }

    static void filterCoefficients(const float* cutoff, const float* resonance, int count, double sampleRate,
                                   float* g, float* r2, float* h) noexcept
    {
        const D scale = V::dset(3.14159265358979323846);
        // pi fc / fs with fs's reciprocal: at most an ulp of a double away from the quotient.
        const D perRate = V::dset(1.0 / sampleRate);
        const D one = V::dset(1.0);
        M::forEachVector(count, [&](int offset, int used) {
            // Unused lanes compute with harmless values.
            const VF c = M::loadPart(cutoff + offset, used, 1000.0f);
            const VF q = M::loadPart(resonance + offset, used, 1.0f);
            const VF gain = V::fromDoubles(tangent(scale * V::lowToDouble(c) * perRate),
                                           tangent(scale * V::highToDouble(c) * perRate));
            // 1 / Q in single precision is 1 / Q in double precision rounded to single: a quotient
            // rounded to 53 bits and then to 24 rounds as if rounded to 24 at once (53 >= 2 x 24 + 2).
            const VF damping = 1.0f / q;
            // 1 / (1 + R2 g + g g), the two products rounded to single precision first.
            const VF rg = damping * gain;
            const VF gg = gain * gain;
            const VF normalise = V::fromDoubles(one / (one + V::lowToDouble(rg) + V::lowToDouble(gg)),
                                                one / (one + V::highToDouble(rg) + V::highToDouble(gg)));
            M::storePart(g + offset, gain, used);
            M::storePart(r2 + offset, damping, used);
            M::storePart(h + offset, normalise, used);
        });
    }

    // ---------------------------------------------------------------------------------------------
    // Band filters side by side. Lanes run band 0 left, band 0 right, band 1 left, ... so one
    // sample of every band and channel takes 8 / width vectors. The filters' recursion is a chain of
    // seven dependent operations per sample; side by side the four bands share one chain's time.

    static void filterBank(FilterBankJob& job) noexcept
    {
        // Eight lanes hold every band and channel: a wider vector runs its half's kernel.
        if constexpr (V::width > 2 * FilterBankJob::kMaxBands)
            FilterKernels<typename V::Half>::filterBank(job);
        else
            filterBankLanes(job);
    }

    static void filterBankLanes(FilterBankJob& job) noexcept
    {
        constexpr int kLanes = 2 * FilterBankJob::kMaxBands;
        constexpr int kVectors = kLanes / V::width;
        constexpr int kBandsPerVector = V::width / 2;
        using F = VF;

        // Bands outside the bank filter silence with harmless coefficients and are not stored.
        const float zero = 0.0f, one = 1.0f;
        const float* g[FilterBankJob::kMaxBands];
        const float* r2[FilterBankJob::kMaxBands];
        const float* h[FilterBankJob::kMaxBands];
        int stride[FilterBankJob::kMaxBands];
        bool anyPerSample = false;
        alignas(64) float s1[kLanes], s2[kLanes];
        for (int b = 0; b < FilterBankJob::kMaxBands; ++b)
        {
            const bool used = b < job.numBands;
            g[b] = used ? job.band[b].g : &zero;
            r2[b] = used ? job.band[b].r2 : &zero;
            h[b] = used ? job.band[b].h : &one;
            stride[b] = used && job.band[b].perSample ? 1 : 0;
            anyPerSample = anyPerSample || stride[b] != 0;
            for (int ch = 0; ch < 2; ++ch)
            {
                s1[2 * b + ch] = used ? job.band[b].s1[ch] : 0.0f;
                s2[2 * b + ch] = used ? job.band[b].s2[ch] : 0.0f;
            }
        }

        const auto spread = [&](const float* const* values, int i, int vector) {
            alignas(64) float lanes[V::width];
            for (int k = 0; k < kBandsPerVector; ++k)
            {
                const int b = vector * kBandsPerVector + k;
                lanes[2 * k] = lanes[2 * k + 1] = values[b][i * stride[b]];
            }
            return V::load(lanes);
        };

        F state1[kVectors], state2[kVectors], gain[kVectors], damping[kVectors], norm[kVectors];
        for (int v = 0; v < kVectors; ++v)
        {
            state1[v] = V::load(s1 + v * V::width);
            state2[v] = V::load(s2 + v * V::width);
            gain[v] = spread(g, 0, v);
            damping[v] = spread(r2, 0, v);
            norm[v] = spread(h, 0, v);
        }

        // Outputs gather in a small block and go out eight samples at a time.
        constexpr int kBlock = 8;
        alignas(64) float out[kBlock][kLanes];
        const float* inLeft = job.input[0];
        const float* inRight = job.input[1];
        const auto flush = [&](int first, int samples) {
            for (int b = 0; b < job.numBands; ++b)
                for (int ch = 0; ch < 2; ++ch)
                    if (float* o = job.band[b].output[ch])
                        for (int k = 0; k < samples; ++k)
                            o[first + k] = out[k][2 * b + ch];
        };

        for (int i = 0; i < job.count; ++i)
        {
            alignas(64) float pair[V::width];
            for (int k = 0; k < V::width; k += 2)
                pair[k] = inLeft[i], pair[k + 1] = inRight[i];
            const F x = V::load(pair);
            for (int v = 0; v < kVectors; ++v)
            {
                if (anyPerSample)
                {
                    gain[v] = spread(g, i, v);
                    damping[v] = spread(r2, i, v);
                    norm[v] = spread(h, i, v);
                }
                const F gr = gain[v] + damping[v];
                const F hp = norm[v] * (x - state1[v] * gr - state2[v]);
                const F bp = hp * gain[v] + state1[v];
                state1[v] = hp * gain[v] + bp;
                const F lp = bp * gain[v] + state2[v];
                state2[v] = bp * gain[v] + lp;
                V::store(out[i % kBlock] + v * V::width, bp);
            }
            if (i % kBlock == kBlock - 1)
                flush(i - (kBlock - 1), kBlock);
        }
        if (job.count % kBlock != 0)
            flush(job.count - job.count % kBlock, job.count % kBlock);

        for (int v = 0; v < kVectors; ++v)
        {
            V::store(s1 + v * V::width, state1[v]);
            V::store(s2 + v * V::width, state2[v]);
        }
        for (int b = 0; b < job.numBands; ++b)
            for (int ch = 0; ch < 2; ++ch)
                if (job.band[b].output[ch] != nullptr)
                    job.band[b].s1[ch] = s1[2 * b + ch], job.band[b].s2[ch] = s2[2 * b + ch];
    }
};
} // namespace mw

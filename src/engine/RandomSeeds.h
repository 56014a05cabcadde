#pragma once

#include <cstdint>

namespace mw
{
// A nondeterministic 32-bit value from the operating system's secure random source.
std::uint32_t osRandomSeed() noexcept;

// Independent, reproducible seeds from one master seed (SplitMix64), so one explicit seed
// can drive every generator of the engine without correlations between them.
std::uint64_t deriveSeed(std::uint64_t masterSeed, std::uint64_t stream) noexcept;
} // namespace mw

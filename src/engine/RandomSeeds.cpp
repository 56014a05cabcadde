/*
 * Supplies a seed from the OS random source, else std::random_device, else a fixed constant, and
 * mixes per-stream seeds out of one master seed.
 */
#include "engine/RandomSeeds.h"

#include <random>
#include <sys/random.h>

namespace mw
{
std::uint32_t osRandomSeed() noexcept
{
    std::uint32_t value = 0;
    // Only a full four-byte read is used; an error or a short read falls through to the next
    // source.
    if (getrandom(&value, sizeof(value), 0) == (ssize_t) sizeof(value))
        return value;

    try
    {
        std::random_device device;
        return device();
    }
    catch (...)
    {
        return 0x9e3779b9u;
    }
}

std::uint64_t deriveSeed(std::uint64_t masterSeed, std::uint64_t stream) noexcept
{
    std::uint64_t z = masterSeed + 0x9e3779b97f4a7c15ull * (stream + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
} // namespace mw

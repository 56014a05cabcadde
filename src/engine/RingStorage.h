#pragma once

#include <cstddef>
#include <memory>

namespace mw
{
// The capture ring's length in samples.
inline constexpr int kCaptureLength = 960000;

// A grain engine's capture ring storage, on 2 MB pages where the system gives them: grains read
// all over the ring, and one page then covers what takes 512 of 4 kB, so that a session of many
// instances spends less on address translation.
class RingStorage
{
public:
    RingStorage() = default;
    RingStorage(RingStorage&& other) noexcept;
    RingStorage& operator=(RingStorage&& other) noexcept;

    // Zeroed values; the first call allocates, later ones of the same size only clear.
    void assign(std::size_t count);
    bool empty() const noexcept { return count == 0; }
    float* data() noexcept { return values; }
    const float* data() const noexcept { return values; }
    float* begin() noexcept { return values; }
    float* end() noexcept { return values + count; }

private:
    struct Free
    {
        void operator()(char* p) const noexcept;
    };
    std::unique_ptr<char, Free> memory;
    float* values = nullptr;
    std::size_t count = 0;
};
} // namespace mw

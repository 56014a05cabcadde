#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace mw::testing
{
// Floats that end where an unreadable page begins (or begin where one ends), so that a kernel
// reading a single float beyond them crashes the test.
class GuardedFloats
{
public:
    GuardedFloats(int size, bool guardBefore) : count(size)
    {
        page = (std::size_t) sysconf(_SC_PAGESIZE);
        const std::size_t bytes = (std::size_t) count * sizeof(float);
        dataPages = (bytes + page - 1) / page;
        mapping =
            mmap(nullptr, (dataPages + 2) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            return;
        auto* base = static_cast<char*>(mapping);
        mprotect(base, page, PROT_NONE);
        mprotect(base + (dataPages + 1) * page, page, PROT_NONE);
        first = reinterpret_cast<float*>(guardBefore ? base + page : base + (dataPages + 1) * page - bytes);
    }
    ~GuardedFloats()
    {
        if (mapping != MAP_FAILED)
            munmap(mapping, (dataPages + 2) * page);
    }
    GuardedFloats(const GuardedFloats&) = delete;
    GuardedFloats& operator=(const GuardedFloats&) = delete;

    bool valid() const { return mapping != MAP_FAILED; }
    float* data() { return first; }
    void fill(const std::vector<float>& values) { std::copy_n(values.begin(), count, first); }

private:
    int count;
    std::size_t page = 0, dataPages = 0;
    void* mapping = MAP_FAILED;
    float* first = nullptr;
};
} // namespace mw::testing

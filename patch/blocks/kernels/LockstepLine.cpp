#include "patch/blocks/kernels/LockstepLine.h"

#include <algorithm>

namespace PatchEngine
{

// Out of line, and so compiled once for the baseline processor: the kernel files built for wider
// instruction sets call it too.
bool LockstepPosition::start(DelayLine* const* lines, std::size_t count)
{
    if (count == 0)
        return false;
    const DelayLine& first = *lines[0];
    const std::uint64_t size = first.memoryFrames();
    // Small buffers wrap within a sample's reach: the positions would no
    // longer tell. Positions must also fit 31 bits (the kernels' indices).
    if (size < 16 || size > (std::uint64_t(1) << 30) || (size & (size - 1)) != 0)
        return false;
    const std::int64_t at = first.readPos;
    for (std::size_t i = 0; i < count; ++i)
    {
        const DelayLine* line = lines[i];
        if (line->memoryFrames() != size || line->memoryStride() != 1 ||
            line->highestDelay() != first.highestDelay() || line->memoryMask() != size - 1 ||
            line->writableMemory() != line->memoryBase() || line->readPos != at ||
            line->readPos + 1 == line->writePos)
            return false;
    }
    if (at < 0 || std::uint64_t(at) >= size)
        return false;
    pos = std::uint64_t(at);
    mask = size - 1;
    frames = double(std::int64_t(size));
    highest = first.highestDelay();
    return true;
}

void LockstepPosition::prefetchWrites(DelayLine* const* lines, std::size_t count,
                                      std::size_t n) const
{
#if defined(__GNUC__) || defined(__clang__)
    constexpr std::uint64_t perCacheLine = 64 / sizeof(double);
    const std::uint64_t samples = std::min<std::uint64_t>(n, mask + 1);
    for (std::size_t i = 0; i < count; ++i)
    {
        const double* memory = lines[i]->writableMemory();
        for (std::uint64_t k = 0; k < samples; k += perCacheLine)
            __builtin_prefetch(memory + ((pos + k) & mask), 1, 3);
    }
#endif
}

void LockstepPosition::finish(DelayLine* const* lines, std::size_t count, std::size_t n) const
{
    if (n == 0)
        return;
    for (std::size_t i = 0; i < count; ++i)
    {
        lines[i]->readPos = std::int64_t(pos);
        lines[i]->writePos = std::int64_t((pos - 1) & mask);
    }
}

} // namespace PatchEngine
